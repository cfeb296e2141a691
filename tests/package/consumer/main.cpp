// Runs a decimating processor and a logging sink behind it, as a host would, and checks that
// the decimated values reach the log.
#include <drevane/DecimatingProcessor.h>
#include <drevane/DrevaneLibrary.h>
#include <drevane/LoggingSink.h>

#include <quorvel/logging/Logging.h>
#include <quorvel/staging/Scheduler.h>

#include <boost/make_shared.hpp>
#include <spdlog/sinks/ostream_sink.h>

#include <iostream>
#include <sstream>

using namespace quorvel;

// The exit status is the verdict: 0 when all the expected texts are in the log, 1 at the first one
// missing, which is named on standard error.
int main()
{
    DrevaneLibrary::initialize();
    // Outlives the library's logger, which writes into it until the process ends.
    static std::ostringstream log;
    logging::setSinks({std::make_shared<spdlog::sinks::ostream_sink_mt>(log)});

    // A named object declared before the decimator, so it is destroyed after it.
    const pylar::Pylar pylar;
    const auto scheduler = boost::make_shared<staging::Scheduler>();
    const auto input = boost::make_shared<staging::GenericSource>(
        scheduler, QList<staging::StagingItemId>{staging::stagingItemId<staging::MeasuredQuantitiesItem>()}, "input");
    const auto decimator = staging::ProcessorFactory::create<staging::DecimatingProcessor>(pylar, input);
    // The sink lists the decimator's output and not the input, so the raw samples do not reach it.
    const auto sink = staging::ProcessorFactory::create<drevane::LoggingSink>(
        std::vector<boost::shared_ptr<const staging::StagingSource>>{decimator->outputSource()});
    scheduler->addProcessor(*decimator);
    scheduler->addProcessor(*sink);

    const auto voltage = staging::MeasuredQuantity::registerType("voltage");
    // Each value equals its time in milliseconds, so a logged value tells which sample it came
    // from: 500, taken at 0.5 s, is expected under the timestamp 1s, and 1500 under 2s.
    for (const long long milliseconds : {500, 1500, 2500}) {
        const auto time = staging::Timestamp::fromInteger(
            static_cast<unsigned long long>(milliseconds * staging::Timespan::lsbsPerMillisecond()));
        input->inject(staging::MeasuredQuantitiesItem::create(
            time, staging::DistancesToNextItem(),
            staging::MeasuredQuantitiesItem::Values{{voltage, static_cast<double>(milliseconds)}}));
    }
    decimator->flush();
    DrevaneLibrary::deinitialize();

    // Read after flush and deinitialize, so that anything they still write is included.
    const std::string text = log.str();
    std::cout << text;
    // The newline ends each number, so 500.5 would not pass for 500.
    for (const char* expected :
         {"with timestamp 1s\n", "\tvoltage: 500\n", "with timestamp 2s\n", "\tvoltage: 1500\n"}) {
        if (text.find(expected) == std::string::npos) {
            std::cerr << "missing from the log: " << expected;
            return 1;
        }
    }
    return 0;
}
