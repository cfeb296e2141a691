#include "csv/DelimiterDetection.h"

#include <gtest/gtest.h>

#include <utility>

using namespace quorvel::drevane::decimate;

TEST(DelimiterDetectionTest, TheHeaderLineDecides)
{
    for (const auto& [header, delimiter] : {
             std::pair{"time,a,b", ','},
             std::pair{"time;a;b", ';'},
             std::pair{"time\ta\tb", '\t'},
             std::pair{"time", ','},
             std::pair{"", ','},
             // A comma wins over the others, wherever it is.
             std::pair{"time;a;b,c", ','},
             std::pair{"time\ta;b", ';'},
             // Inside quotes nothing counts, and doubled quotes stay inside.
             std::pair{"\"time,s\";a", ';'},
             std::pair{"\"a \"\",\"\" b\"\tc", '\t'},
             std::pair{"\"time;\"\"\t\"", ','},
             std::pair{"\"a\",\"b\"", ','},
         })
        EXPECT_EQ(detectDelimiter(header), delimiter) << header;
}
