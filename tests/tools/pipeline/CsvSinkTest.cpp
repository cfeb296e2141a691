// The CSV writer on sources that run apart: a row waits for every source, and the items a source
// holds meanwhile come out with their own times and values, however they are spaced.
#include "pipeline/CsvSink.h"

#include <quorvel/staging/Scheduler.h>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

using namespace quorvel::drevane::decimate;
using namespace quorvel::staging;

namespace {

class CsvSinkTest : public testing::Test {
protected:
    CsvSinkTest()
    {
        for (int index = 0; index < 2; ++index)
            m_sources.push_back(boost::make_shared<GenericSource>(
                m_scheduler, QList<StagingItemId>{stagingItemId<MeasuredQuantitiesItem>()}, QStringLiteral("held")));
        m_sink = ProcessorFactory::create<CsvSink>(std::vector<CsvSource>{{m_sources[0], "x"}, {m_sources[1], "y"}},
                                                   std::vector<Quantity>{{"a", m_a}}, ResultTimes({}),
                                                   GapDisplay::Repeat, m_out);
        m_scheduler->addProcessor(*m_sink);
    }

    void inject(int source, unsigned long long seconds, const MeasuredQuantitiesItem::Values& values)
    {
        m_sources[static_cast<std::size_t>(source)]->inject(
            MeasuredQuantitiesItem::create(Timestamp::fromInteger(seconds * 10000000), DistancesToNextItem(), values));
    }

    const MeasuredQuantity::Type m_a = MeasuredQuantity::registerType(QStringLiteral("held a"));
    boost::shared_ptr<Scheduler> m_scheduler = boost::make_shared<Scheduler>();
    std::vector<boost::shared_ptr<GenericSource>> m_sources;
    std::ostringstream m_out;
    std::unique_ptr<CsvSink> m_sink;
};

TEST_F(CsvSinkTest, HoldsItemsOfOneHashAtAnySpacingUntilTheOtherSourceCatchesUp)
{
    const MeasuredQuantitiesItem::Values shared{{m_a, 1.0}};
    // Evenly spaced, then back and unevenly: each must keep its own time.
    for (const unsigned long long seconds : {2ULL, 4ULL, 6ULL, 5ULL, 1ULL, 7ULL})
        inject(0, seconds, shared);
    inject(0, 8, {{m_a, 2.0}});
    EXPECT_EQ(m_out.str(), "");

    for (const unsigned long long seconds : {2ULL, 4ULL, 6ULL, 5ULL, 1ULL, 7ULL, 8ULL})
        inject(1, seconds, {{m_a, static_cast<double>(seconds)}});
    EXPECT_EQ(m_out.str(), "2,1,2\n4,1,4\n6,1,6\n5,1,5\n1,1,1\n7,1,7\n8,2,8\n");
}

// The sink writes rows only: the header is the output owner's, written once over any pipelines.
TEST(CsvHeaderTest, NamesEachQuantityAloneForOneSourceAndWithItsSourceForSeveral)
{
    const std::vector<Quantity> quantities{{"a", MeasuredQuantity::registerType(QStringLiteral("header a"))},
                                           {"b,\"c\"", MeasuredQuantity::registerType(QStringLiteral("header b"))}};
    EXPECT_EQ(csvHeader(quantities, {"average"}), "time,a,\"b,\"\"c\"\"\"\n");
    EXPECT_EQ(csvHeader(quantities, {"min", "max"}), "time,a.min,a.max,\"b,\"\"c\"\".min\",\"b,\"\"c\"\".max\"\n");
}

} // namespace
