// A decimating processor and a logging sink behind it, on the stand-in scheduler.
#include <drevane/DecimatingProcessor.h>
#include <drevane/LoggingSink.h>

#include <quorvel/staging/Scheduler.h>

#include <boost/make_shared.hpp>

using namespace quorvel;

int main()
{
    auto scheduler = boost::make_shared<staging::Scheduler>();
    auto input = boost::make_shared<staging::GenericSource>(
        scheduler, QList<staging::StagingItemId>{staging::stagingItemId<staging::MeasuredQuantitiesItem>()}, "sensor");
    pylar::Pylar pylar; // outlives the decimator, which keeps a reference to it
    auto decimator = staging::ProcessorFactory::create<staging::DecimatingProcessor>(pylar, input);
    auto sink = staging::ProcessorFactory::create<drevane::LoggingSink>(
        std::vector<boost::shared_ptr<const staging::StagingSource>>{decimator->outputSource()});
    scheduler->addProcessor(*decimator);
    scheduler->addProcessor(*sink);

    const auto voltage = staging::MeasuredQuantity::registerType("voltage");
    input->inject(staging::MeasuredQuantitiesItem::create(staging::Timestamp::fromInteger(123'000'000), // 12.3 s
                                                          staging::DistancesToNextItem(),
                                                          staging::MeasuredQuantitiesItem::Values{{voltage, 230.0}}));
    decimator->flush(); // ends the output stream with a StopStagingItem

    scheduler->removeProcessor(*sink);
    scheduler->removeProcessor(*decimator);
}
