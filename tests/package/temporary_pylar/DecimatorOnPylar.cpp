/*
 * Creates a decimating processor on a Pylar and returns 0 if there is one. With
 * DECIMATOR_ON_TEMPORARY_PYLAR the Pylar is a temporary that ends with the creating statement;
 * otherwise it is a local that outlives the decimator.
 */
#include <drevane/DecimatingProcessor.h>

#include <quorvel/staging/Scheduler.h>

#include <boost/make_shared.hpp>

using namespace quorvel;

int main()
{
    const auto input = boost::make_shared<staging::GenericSource>(boost::make_shared<staging::Scheduler>(),
                                                                  QList<staging::StagingItemId>{}, "input");
#ifdef DECIMATOR_ON_TEMPORARY_PYLAR
    const auto decimator = staging::ProcessorFactory::create<staging::DecimatingProcessor>(pylar::Pylar(), input);
#else
    const pylar::Pylar pylar;
    const auto decimator = staging::ProcessorFactory::create<staging::DecimatingProcessor>(pylar, input);
#endif
    return decimator ? 0 : 1;
}
