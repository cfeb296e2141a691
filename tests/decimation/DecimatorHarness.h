// A decimating processor wired up as the host would: its input source and its output source on
// one scheduler, a Pylar object with a time source, and a recorder on the output source. Items
// are handed to the processor directly, so that what it injects reaches the recorder at once.
// More processors can join it on the same input source and time source, each with a recorder.
#pragma once

#include "RecordingProcessor.h"

#include <drevane/DecimatingProcessor.h>
#include <quorvel/pylar/ITimeSource.h>
#include <quorvel/pylar/Pylar.h>
#include <quorvel/staging/MeasuredQuantitiesItem.h>
#include <quorvel/staging/Scheduler.h>
#include <quorvel/staging/StopStagingItem.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace drevane_test {

using quorvel::pylar::ITimeSource;

// An item of a type the processor does not take, at a time that would otherwise close periods.
class UnrelatedItem : public StagingItemImplHelper<UnrelatedItem> {
public:
    static constexpr char itemTypeName[] = "UnrelatedItem";
    explicit UnrelatedItem(const Timestamp& itemTime) : StagingItemImplHelper(itemTime) {}
};

using quorvel::pylar::Pylar;
using Values = MeasuredQuantitiesItem::Values;

inline MeasuredQuantity::Type quantity(const char* name)
{
    return MeasuredQuantity::registerType(QString::fromLatin1(name));
}

inline Values values(std::initializer_list<std::pair<const char*, double>> namedValues)
{
    Values result;
    for (const auto& [name, value] : namedValues)
        result.insert(quantity(name), value);
    return result;
}

inline std::string shortest(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// "stop", or the item's time in ticks followed by " name=value" per quantity in name order.
inline std::string describe(const StagingItem& item)
{
    if (item.itemType() == stagingItemId<StopStagingItem>())
        return "stop";
    if (!(item.itemType() == stagingItemId<MeasuredQuantitiesItem>()))
        return "unexpected item type";
    std::vector<std::string> quantities;
    const Values& itemValues = static_cast<const MeasuredQuantitiesItem&>(item).values();
    for (auto it = itemValues.cbegin(); it != itemValues.cend(); ++it)
        quantities.push_back(" " + MeasuredQuantity::name(it.key()).toStdString() + "=" + shortest(it.value()));
    std::sort(quantities.begin(), quantities.end());
    std::string text = std::to_string(item.itemTime().toInteger());
    for (const std::string& entry : quantities)
        text += entry;
    return text;
}

class DecimatorHarness {
public:
    struct Decimator {
        std::unique_ptr<DecimatingProcessor> processor;
        std::unique_ptr<RecordingProcessor> recorder;
    };

    explicit DecimatorHarness(const QString& inputDescription = QStringLiteral("sensor"), bool withTimeSource = true)
        : input(boost::make_shared<GenericSource>(
              scheduler, QList<StagingItemId>{stagingItemId<MeasuredQuantitiesItem>()}, inputDescription))
    {
        if (withTimeSource)
            pylar.setTimeSource(&timeSource);
        Decimator first = addDecimator();
        processor = std::move(first.processor);
        recorder = std::move(first.recorder);
    }

    // Another processor on the input source, its output recorded apart; the caller hands it
    // its items.
    Decimator addDecimator()
    {
        Decimator decimator{ProcessorFactory::create<DecimatingProcessor>(pylar, input), nullptr};
        decimator.recorder = std::make_unique<RecordingProcessor>(decimator.processor->outputSource());
        scheduler->addProcessor(*decimator.recorder);
        return decimator;
    }

    void feed(unsigned long long ticks, const Values& itemValues = {})
    {
        hand(MeasuredQuantitiesItem::create(Timestamp::fromInteger(ticks), DistancesToNextItem(), itemValues));
    }
    void feedStop() { hand(StopStagingItem::create()); }
    void feedUnrelated(unsigned long long ticks) { hand(UnrelatedItem::create(Timestamp::fromInteger(ticks))); }

    void hand(boost::shared_ptr<StagingItem> item)
    {
        processor->processItem(ExclusiveItemRef<StagingItem>(std::move(item)));
    }

    void setPeriod(long long ticks) { processor->setDecimationPeriod(Timespan::fromInteger(ticks)); }

    std::vector<std::string> output()
    {
        std::vector<std::string> described;
        for (const auto& item : recorder->takeItems())
            described.push_back(describe(*item));
        return described;
    }

    ITimeSource timeSource;
    Pylar pylar;
    boost::shared_ptr<Scheduler> scheduler = boost::make_shared<Scheduler>();
    boost::shared_ptr<GenericSource> input;
    std::unique_ptr<DecimatingProcessor> processor;
    std::unique_ptr<RecordingProcessor> recorder;
};

} // namespace drevane_test
