// The envelope of a signal: three decimating processors on one source keep the least, the
// greatest and the average value of each second, and callback processors print what they put
// out.
#include "ExampleItems.h"

#include <drevane/DecimatingProcessor.h>

#include <quorvel/staging/CallbackProcessor.h>
#include <quorvel/staging/Scheduler.h>

#include <boost/make_shared.hpp>

#include <iostream>
#include <memory>
#include <utility>
#include <vector>

using namespace quorvel;
using staging::DecimatingProcessor;

int main()
{
    const auto scheduler = boost::make_shared<staging::Scheduler>();
    const auto input = boost::make_shared<staging::GenericSource>(
        scheduler, QList<staging::StagingItemId>{staging::stagingItemId<staging::MeasuredQuantitiesItem>()}, "sensor");
    // Declared before the decimators so that it is destroyed after them: each keeps a reference to
    // it.
    const pylar::Pylar pylar;

    // The scheduler is given references, so processors are held by pointer: a growing vector moves
    // the pointers, not the processors.
    std::vector<std::unique_ptr<DecimatingProcessor>> decimators;
    std::vector<std::unique_ptr<staging::CallbackProcessor>> printers;
    for (const auto& [label, policy] :
         {std::pair{"min", DecimatingProcessor::Min}, std::pair{"max", DecimatingProcessor::Max},
          std::pair{"average", DecimatingProcessor::Average}}) {
        auto decimator = staging::ProcessorFactory::create<DecimatingProcessor>(pylar, input);
        decimator->setDecimationPolicy(policy);
        // The init-capture copies the label, since C++17 does not let a lambda capture a
        // structured binding by name.
        printers.push_back(std::make_unique<staging::CallbackProcessor>(
            std::vector<boost::shared_ptr<const staging::StagingSource>>{decimator->outputSource()},
            [label = label](const staging::ExclusiveItemRef<staging::StagingItem>& item) {
                std::cout << '[' << label << "] " << examples::itemText(*item) << '\n';
            }));
        scheduler->addProcessor(*decimator);
        scheduler->addProcessor(*printers.back());
        decimators.push_back(std::move(decimator));
    }

    const auto voltage = staging::MeasuredQuantity::registerType("voltage");
    // With one-second periods, the item at 200 opens the window at 0. The one at 1200 closes the
    // first period, giving min 229.5, max 231 and average 230.2 at time 1000; the one at 2100
    // closes the second, giving 228.9, 232.2 and 230.5 at 2000.
    for (const auto& [milliseconds, value] :
         {std::pair{200, 229.5}, std::pair{500, 231.0}, std::pair{800, 230.1}, std::pair{1200, 228.9},
          std::pair{1500, 230.4}, std::pair{1800, 232.2}, std::pair{2100, 230.0}})
        input->inject(examples::measurement(milliseconds, voltage, value));
    // This only ends the streams: the value from 2100 is still pending and gets no result.
    for (const auto& decimator : decimators)
        decimator->flush();

    // Processors must leave the scheduler before the vectors destroy them.
    for (const auto& printer : printers)
        scheduler->removeProcessor(*printer);
    for (const auto& decimator : decimators)
        scheduler->removeProcessor(*decimator);
}
