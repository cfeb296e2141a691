/*
 * Checks what guessTimeFormat concludes from the text of one cell and a decimal point. The suites
 * of cases all feed one parameterized test, which calls the guesser once and compares the kind and
 * the list of patterns it returns. They are split by outcome: numbers and year-first dates, dates
 * that need a pattern, and texts that yield nothing. No case depends on another.
 */
#include "text/TimeFormatGuess.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate;

namespace {

using Kind = TimeFormatGuess::Kind;

struct GuessCase {
    const char* cell;
    Kind kind;
    std::vector<std::string> patterns;
    // Last and defaulted, so a case names it just where its cell is written with a comma, as "1,5"
    // is.
    char decimalPoint = '.';

    friend void PrintTo(const GuessCase& c, std::ostream* out) { *out << '"' << c.cell << '"'; }
};

class GuessesTheTimeFormat : public testing::TestWithParam<GuessCase> {};

TEST_P(GuessesTheTimeFormat, ByTheFirstTime)
{
    const TimeFormatGuess guess = guessTimeFormat(GetParam().cell, GetParam().decimalPoint);
    EXPECT_EQ(guess.kind, GetParam().kind);
    // Order counts as well as content: an ambiguous cell must list its patterns in the order the
    // guesser gives them.
    EXPECT_EQ(guess.patterns, GetParam().patterns);
}

INSTANTIATE_TEST_SUITE_P(
    NumbersAndDates, GuessesTheTimeFormat,
    testing::Values(GuessCase{"0.25", Kind::Number, {}}, GuessCase{"1714564800", Kind::Number, {}},
                    GuessCase{"1,5", Kind::Number, {}, ','}, GuessCase{"2012-01-01", Kind::Date, {}},
                    GuessCase{"2010/01/01 00:00", Kind::Date, {}},
                    // The reader of dates says what is wrong with it.
                    GuessCase{"2024-13-01", Kind::Date, {}}, GuessCase{"19580329", Kind::NumberLikeDate, {"%Y%m%d"}},
                    GuessCase{" 20240229 ", Kind::NumberLikeDate, {"%Y%m%d"}},
                    // Not a date: before 1900, no such month or day.
                    GuessCase{"18991231", Kind::Number, {}}, GuessCase{"20241301", Kind::Number, {}},
                    GuessCase{"20230229", Kind::Number, {}}, GuessCase{"1958032", Kind::Number, {}}));

// 01/06/93 fits both orders and gets two patterns, while 06/30/2000 gets one because 30 cannot be
// a month. The separator decides which order comes first: the month with slashes, the day with
// dots.
INSTANTIATE_TEST_SUITE_P(
    DatesThatNeedAPattern, GuessesTheTimeFormat,
    testing::Values(GuessCase{"01/06/93", Kind::NeedsPattern, {"%m/%d/%y", "%d/%m/%y"}},
                    GuessCase{"06/30/2000", Kind::NeedsPattern, {"%m/%d/%Y"}},
                    GuessCase{"2/27/2003", Kind::NeedsPattern, {"%m/%d/%Y"}},
                    GuessCase{"30/06/2000", Kind::NeedsPattern, {"%d/%m/%Y"}},
                    GuessCase{"01.02.2003 04:05", Kind::NeedsPattern, {"%d.%m.%Y %H:%M", "%m.%d.%Y %H:%M"}},
                    GuessCase{"01/06/93 0000", Kind::NeedsPattern, {"%m/%d/%y %H%M", "%d/%m/%y %H%M"}},
                    GuessCase{"13-01-2003T12:00:00.5", Kind::NeedsPattern, {"%d-%m-%YT%H:%M:%S"}},
                    GuessCase{"13.01.2003 12:00:00,5", Kind::NeedsPattern, {"%d.%m.%Y %H:%M:%S"}, ','},
                    GuessCase{"2/27/2003 1:30:00 PM", Kind::NeedsPattern, {"%m/%d/%Y %I:%M:%S %p"}},
                    GuessCase{"2/27/2003 1:30am", Kind::NeedsPattern, {"%m/%d/%Y %I:%M%p"}},
                    GuessCase{"2/27/2003 1230 PM", Kind::NeedsPattern, {"%m/%d/%Y %I%M %p"}}));

// 13/13/2000 has no possible month in either place, and 01/02-2003 mixes its separators. A bare
// hour or a lone PM is not a time of day.
INSTANTIATE_TEST_SUITE_P(
    Unknown, GuessesTheTimeFormat,
    testing::Values(GuessCase{"", Kind::Unknown, {}}, GuessCase{"noon", Kind::Unknown, {}},
                    GuessCase{"13/13/2000", Kind::Unknown, {}}, GuessCase{"00/01/2000", Kind::Unknown, {}},
                    GuessCase{"01/02/003", Kind::Unknown, {}}, GuessCase{"01/02-2003", Kind::Unknown, {}},
                    GuessCase{"01/02/2003 12", Kind::Unknown, {}}, GuessCase{"01/02/2003 12:0", Kind::Unknown, {}},
                    GuessCase{"032 1230", Kind::Unknown, {}}, GuessCase{"2/27/2003 PM", Kind::Unknown, {}}));

} // namespace
