// A time jump signalled from another thread. The decimating processor belongs to the main
// thread, so the signal is queued there and takes effect only when that thread processes its Qt
// events: an item that arrives before still closes the old window's period.
#include "ExampleItems.h"

#include <drevane/DecimatingProcessor.h>

#include <quorvel/pylar/ITimeSource.h>
#include <quorvel/staging/CallbackProcessor.h>
#include <quorvel/staging/Scheduler.h>

#include <QCoreApplication>
#include <boost/make_shared.hpp>

#include <iostream>
#include <thread>

using namespace quorvel;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    pylar::ITimeSource clock;
    pylar::Pylar pylar;
    pylar.setTimeSource(&clock);

    const auto scheduler = boost::make_shared<staging::Scheduler>();
    const auto input = boost::make_shared<staging::GenericSource>(
        scheduler, QList<staging::StagingItemId>{staging::stagingItemId<staging::MeasuredQuantitiesItem>()}, "sensor");
    const auto decimator = staging::ProcessorFactory::create<staging::DecimatingProcessor>(pylar, input);
    staging::CallbackProcessor printer({decimator->outputSource()},
                                       [](const staging::ExclusiveItemRef<staging::StagingItem>& item) {
                                           std::cout << examples::itemText(*item) << '\n';
                                       });
    scheduler->addProcessor(*decimator);
    scheduler->addProcessor(printer);

    const auto voltage = staging::MeasuredQuantity::registerType("voltage");
    input->inject(examples::measurement(200, voltage, 1));
    input->inject(examples::measurement(1200, voltage, 2));

    std::thread([&clock] { Q_EMIT clock.discontinuousTimeChange(); }).join();
    std::cout << "time jump signalled from another thread\n";
    input->inject(examples::measurement(2300, voltage, 3));

    QCoreApplication::processEvents();
    std::cout << "events processed\n";
    input->inject(examples::measurement(5400, voltage, 4));
    input->inject(examples::measurement(6100, voltage, 5));
    decimator->flush();

    scheduler->removeProcessor(printer);
    scheduler->removeProcessor(*decimator);
}
