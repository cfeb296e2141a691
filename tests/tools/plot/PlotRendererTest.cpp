/*
 * Draws PlotData into pictures and looks at single pixels to see whether lines, bands, gaps,
 * labels and notes are where they belong. Helpers turn periods into data, RenderedPicture draws it
 * and offers both the layout and tests for the colour of a pixel, and the layout's own mapping
 * from time and value to coordinates tells the tests where to look. Expected places are therefore
 * given as periods and values, with a few pixels of tolerance for line width and smoothed edges.
 */
#include "RenderedPicture.h"

#include "plot/PlotData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace quorvel::drevane::decimate::plot;

namespace {

constexpr unsigned long long period = 10'000'000;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Period {
    double minimum;
    double maximum;
    double average;
};

Period constant(double value)
{
    return {value, value, value};
}

// Brings no values, but its period still takes up time and so becomes a gap.
const Period missing{nan, nan, nan};

// Both band values carry the same boundary, so they widen one range to the minimum and the
// maximum. Only policy 0 is filled; tests with more policies call PlotData directly.
void addPeriod(PlotData& data, std::size_t quantity, unsigned long long index, const Period& values)
{
    const unsigned long long boundary = (index + 1) * period;
    data.addBandValue(quantity, boundary, values.minimum);
    data.addBandValue(quantity, boundary, values.maximum);
    data.addPolicyValue(quantity, 0, boundary, values.average);
}

// Periods are numbered from 0 in list order, so position k in the list is the k that
// columnOfPeriod takes. The width sets only how many columns the data may hold, not the size of
// the picture.
PlotData plotOf(const std::vector<Period>& periods, int width = 800)
{
    PlotData data({"signal"}, {"average"}, period, plotColumnsFor(width));
    for (std::size_t k = 0; k < periods.size(); ++k) {
        addPeriod(data, 0, k, periods[k]);
    }
    return data;
}

// Rounds down below zero as well, where a plain cast would go up: -0.5 belongs to pixel -1, not 0.
int pixel(double coordinate)
{
    return static_cast<int>(std::floor(coordinate));
}

// The pixel column through the middle of period k.
int columnOfPeriod(const RenderedPicture& picture, unsigned long long k)
{
    // The middle keeps the probe away from the period's edges, where the neighbours' values would
    // mix in. Period 10 is probed at time 105'000'000.
    return pixel(picture.layout().xOf(static_cast<double>(k * period + period / 2)));
}

int top(const PanelLayout& panel)
{
    return pixel(panel.top);
}

// The last row that still lies inside: a panel that starts at 20 with a height of 100 ends with
// row 119.
int bottom(const PanelLayout& panel)
{
    return pixel(panel.top + panel.height) - 1;
}

// The rows of column x inside the panel where `matches` holds.
template <typename Matches> std::vector<int> rowsWhere(const PanelLayout& panel, int x, Matches matches)
{
    // Filled from the top down, with both edge rows of the panel included.
    std::vector<int> rows;
    for (int y = top(panel); y <= bottom(panel); ++y) {
        if (matches(x, y)) {
            rows.push_back(y);
        }
    }
    return rows;
}

// Row r covers r to r + 1, so its centre r + 0.5 is compared. With tolerance 1 and y 100.2, row
// 101 passes at a distance of 1.3 and row 98 fails at 1.7.
void expectRowsNear(const std::vector<int>& rows, double y, int tolerance)
{
    // Without this check a line that was not drawn at all would pass, as the loop would have no
    // row to reject.
    ASSERT_FALSE(rows.empty()) << "nothing near y " << y;
    for (const int row : rows) {
        EXPECT_LE(std::fabs(row + 0.5 - y), tolerance + 0.5) << "row " << row << " away from y " << y;
    }
}

TEST(PlotRendererTest, TheBandOfAConstantCollapsesOntoItsLine)
{
    const RenderedPicture picture(plotOf(std::vector<Period>(100, constant(5))));
    const PanelLayout& panel = picture.panel();
    for (const unsigned long long k : {10ULL, 50ULL, 90ULL}) {
        const int x = columnOfPeriod(picture, k);
        const double y = panel.yOf(5);
        expectRowsNear(rowsWhere(panel, x, [&](int px, int py) { return picture.isLine(px, py); }), y, 1);
        // Finding no band pixels is fine here, since the line may cover the whole band; those that
        // do show must lie close to the line.
        const std::vector<int> band = rowsWhere(panel, x, [&](int px, int py) { return picture.isBand(px, py); });
        for (const int row : band) {
            EXPECT_LE(std::fabs(row + 0.5 - y), 2.0);
        }
    }
}

TEST(PlotRendererTest, ARampsLineLiesWhereTheAxisMapsItsValues)
{
    std::vector<Period> ramp;
    for (int k = 0; k < 50; ++k) {
        ramp.push_back({k - 0.25, k + 0.25, static_cast<double>(k)});
    }
    const RenderedPicture picture(plotOf(ramp));
    const PanelLayout& panel = picture.panel();
    // The axis has to hold the extremes of the band, 0 - 0.25 and 49 + 0.25, and not just the
    // range of the line.
    EXPECT_LE(panel.valueAxis.low, -0.25);
    EXPECT_GE(panel.valueAxis.high, 49.25);
    for (const unsigned long long k : {3ULL, 20ULL, 36ULL, 47ULL}) {
        const int x = columnOfPeriod(picture, k);
        expectRowsNear(rowsWhere(panel, x, [&](int px, int py) { return picture.isLine(px, py); }),
                       panel.yOf(static_cast<double>(k)), 2);
    }
}

TEST(PlotRendererTest, TheBandOfAnEdgeSpansBothLevels)
{
    std::vector<Period> square;
    for (int k = 0; k < 100; ++k) {
        // Ten periods at 0, ten at 10, and so on. The first period of each later level spans both,
        // as it would if the switch fell inside it: period 10 has minimum 0, maximum 10 and
        // average 5.
        const double level = (k / 10) % 2 == 0 ? 0 : 10;
        const bool edge = k % 10 == 0 && k > 0;
        square.push_back(edge ? Period{0, 10, 5} : constant(level));
    }
    const RenderedPicture picture(plotOf(square));
    const PanelLayout& panel = picture.panel();
    for (const unsigned long long edge : {10ULL, 30ULL, 60ULL}) {
        // Probes a little to the right of where the edge period starts. The values 8 and 2 lie on
        // either side of its average of 5, away from the middle of the line.
        const int x = pixel(picture.layout().xOf(static_cast<double>(edge * period))) + 3;
        EXPECT_TRUE(picture.isBand(x, pixel(panel.yOf(8)))) << "period " << edge;
        EXPECT_TRUE(picture.isBand(x, pixel(panel.yOf(2)))) << "period " << edge;
    }
    // These periods all stay at level 10, so nothing of the band may show at half height.
    for (const unsigned long long level : {15ULL, 35ULL, 55ULL}) {
        EXPECT_FALSE(picture.isBand(columnOfPeriod(picture, level), pixel(panel.yOf(5)))) << "period " << level;
    }
}

TEST(PlotRendererTest, NoLineOrBandIsDrawnInsideAGap)
{
    std::vector<Period> withGap;
    for (int k = 0; k < 100; ++k) {
        // Adding 0.0 makes the average a double, because braces do not accept the narrowing of a
        // computed int.
        withGap.push_back(k >= 40 && k < 60 ? missing : Period{k % 7 - 1.0, k % 7 + 1.0, k % 7 + 0.0});
    }
    const RenderedPicture picture(plotOf(withGap));
    const PanelLayout& panel = picture.panel();
    // Two pixels are left out at each end, as the width or the smoothed edge of a line may reach
    // slightly into the gap.
    const int gapBegin = pixel(picture.layout().xOf(40.0 * period)) + 2;
    const int gapEnd = pixel(picture.layout().xOf(60.0 * period)) - 2;
    for (int x = gapBegin; x <= gapEnd; ++x) {
        EXPECT_TRUE(
            rowsWhere(panel, x, [&](int px, int py) { return picture.isLine(px, py) || picture.isBand(px, py); })
                .empty())
            << "column " << x;
    }
    // Periods 39 and 60 border on the gap, so the line must run right up to it on both sides.
    for (const unsigned long long k : {30ULL, 39ULL, 60ULL, 70ULL}) {
        EXPECT_FALSE(
            rowsWhere(panel, columnOfPeriod(picture, k), [&](int px, int py) { return picture.isLine(px, py); })
                .empty())
            << "period " << k;
    }
}

TEST(PlotRendererTest, AQuantityWithoutValuesGetsAnEmptyPanelWithANote)
{
    PlotData data({"volts", "dead"}, {"average"}, period, plotColumnsFor(800));
    for (unsigned long long k = 0; k < 20; ++k) {
        addPeriod(data, 0, k, constant(static_cast<double>(k)));
        // The second quantity gets the same periods as the first, but NaN throughout.
        addPeriod(data, 1, k, missing);
    }
    const RenderedPicture picture(data);
    const PanelLayout& dead = picture.panel(1);
    EXPECT_TRUE(picture.panel(0).hasValues);
    EXPECT_FALSE(dead.hasValues);
    int notePixels = 0;
    // Leaves out the outermost columns on both sides, where the panel's edge is.
    for (int x = pixel(dead.left) + 1; x < pixel(dead.left + dead.width) - 1; ++x) {
        EXPECT_TRUE(rowsWhere(dead, x, [&](int px, int py) {
                        return picture.isLine(px, py) || picture.isBand(px, py);
                    }).empty());
        // Dark pixels count only when they are more than two rows away from the top and bottom
        // rows, so the panel's edges do not pass for the text of the note.
        notePixels += static_cast<int>(rowsWhere(dead, x, [&](int px, int py) {
                                           return py > top(dead) + 2 && py < bottom(dead) - 2 && picture.isDark(px, py);
                                       }).size());
    }
    EXPECT_GT(notePixels, 20);
}

TEST(PlotRendererTest, ASinglePeriodFillsThePanel)
{
    const RenderedPicture picture(plotOf({Period{2, 4, 3}}));
    const PanelLayout& panel = picture.panel();
    // The only column has to span the whole width, so the line must show at a tenth, at the middle
    // and at nine tenths of it.
    for (const double share : {0.1, 0.5, 0.9}) {
        const int x = pixel(panel.left + share * panel.width);
        expectRowsNear(rowsWhere(panel, x, [&](int px, int py) { return picture.isLine(px, py); }), panel.yOf(3), 1);
        // Inside the band of 2 to 4, but clear of the line at 3.
        EXPECT_TRUE(picture.isBand(x, pixel(panel.yOf(2.3))));
        EXPECT_TRUE(picture.isBand(x, pixel(panel.yOf(3.7))));
    }
}

// Nothing to draw, or hardly any room to draw it in, still makes a picture.
TEST(PlotRendererTest, NoPeriodsNoQuantitiesOrATinyPictureAreDrawnWithoutValues)
{
    // Without periods there is no time range to map either, yet both panels must be laid out.
    const PlotData noPeriods({"a", "b"}, {"average"}, period, plotColumnsFor(800));
    const RenderedPicture picture(noPeriods);
    EXPECT_FALSE(picture.panel(0).hasValues);
    EXPECT_FALSE(picture.panel(1).hasValues);
    // No quantities means a picture without panels, not a failure.
    EXPECT_TRUE(RenderedPicture(PlotData({}, {"average"}, period, 10)).layout().panels.empty());
    // 30 by 20 pixels leave hardly any room beside the labels, and the height of the panel must
    // still come out positive.
    const RenderedPicture tiny(plotOf({Period{2, 4, 3}, Period{1, 5, 3}}), 30, 20);
    EXPECT_GT(tiny.panel().height, 0);
}

// A million periods in 800 pixels: every pixel column shows the band, and the one period that
// reached 100 shows as a band reaching 100.
TEST(PlotRendererTest, MorePeriodsThanPixelsLoseNoColumnAndKeepASpike)
{
    constexpr unsigned long long periods = 1'000'000;
    constexpr unsigned long long spike = 345'678;
    PlotData data({"signal"}, {"average"}, period, plotColumnsFor(800));
    for (unsigned long long k = 0; k < periods; ++k) {
        // The spike barely moves the average, 0.01 against 0, so only the band can show it.
        addPeriod(data, 0, k, k == spike ? Period{0, 100, 0.01} : Period{0, 1, 0});
    }
    ASSERT_LE(data.columnCount(), data.maxColumns());
    const RenderedPicture picture(data);
    const PanelLayout& panel = picture.panel();
    const int spikeX = columnOfPeriod(picture, spike);
    const int nearTop = pixel(panel.yOf(99));
    const int bandTop = pixel(panel.yOf(1));
    for (int x = pixel(panel.left) + 1; x < pixel(panel.left + panel.width) - 1; ++x) {
        EXPECT_TRUE(picture.isBand(x, bandTop)) << "column " << x;
        // Columns near the spike are left out, because a merged column stands for many periods and
        // may draw the spike slightly beside the place computed for its period.
        if (std::abs(x - spikeX) > 2) {
            EXPECT_FALSE(picture.isBand(x, nearTop)) << "column " << x;
        }
    }
    bool spikeShows = false;
    // One of these five pixel columns is enough, for the same reason.
    for (int x = spikeX - 2; x <= spikeX + 2; ++x) {
        spikeShows = spikeShows || picture.isBand(x, nearTop);
    }
    EXPECT_TRUE(spikeShows);
}

} // namespace

namespace {

// Neither the background nor close to the colour of one of `lines` lines: the band shows there.
bool showsBand(const RenderedPicture& picture, int x, int y, std::size_t lines)
{
    const Rgb colour = picture.at(x, y);
    // A nearly white pixel has even its weakest channel above 0.97; the colour of a band lowers at
    // least one of them.
    if (std::fmin(colour.red, std::fmin(colour.green, colour.blue)) > 0.97) {
        return false;
    }
    for (std::size_t line = 0; line < lines; ++line) {
        if (picture.isLine(x, y, line)) {
            return false;
        }
    }
    return true;
}

// A slow ramp whose periods span less than a pixel each, as a temperature or a supply voltage
// does: the lines of its minimum and maximum lie on the band's edges, and the band between them
// is no wider than the lines.
TEST(PlotRendererTest, TheBandShowsBeneathTheLinesOfMinAndMax)
{
    // Both orders, so the band has to show whichever of the two lines is listed first.
    const std::vector<std::vector<std::string>> policyLists{{"min", "max"}, {"max", "min"}};
    for (const std::vector<std::string>& policies : policyLists) {
        PlotData data({"temperature"}, policies, period, plotColumnsFor(800));
        for (unsigned long long k = 0; k < 400; ++k) {
            const double low = 20 + 0.01 * static_cast<double>(k);
            const unsigned long long boundary = (k + 1) * period;
            data.addBandValue(0, boundary, low);
            data.addBandValue(0, boundary, low + 0.004);
            for (std::size_t policy = 0; policy < policies.size(); ++policy) {
                // Exactly the values that went into the band, which puts the two lines onto its
                // edges.
                data.addPolicyValue(0, policy, boundary, policies[policy] == "min" ? low : low + 0.004);
            }
        }
        const RenderedPicture picture(data);
        const PanelLayout& panel = picture.panel();
        int columnsShowingTheBand = 0, columns = 0;
        // Every tenth period from 5 to 385, 39 in all, and the band must show at each of them.
        for (unsigned long long k = 5; k < 395; k += 10) {
            const int x = columnOfPeriod(picture, k);
            const double low = 20 + 0.01 * static_cast<double>(k);
            bool shows = false;
            // Rows count downwards, so the higher value gives the first row. When both values fall
            // into the same row, that one row is still looked at.
            for (int y = pixel(panel.yOf(low + 0.004)); y <= pixel(panel.yOf(low)); ++y) {
                shows = shows || showsBand(picture, x, y, policies.size());
            }
            columnsShowingTheBand += shows ? 1 : 0;
            ++columns;
        }
        EXPECT_EQ(columnsShowingTheBand, columns) << policies.front();
    }
}

} // namespace

namespace {

// The value labels drawn beside a panel, counted as runs of rows with dark pixels left of it.
int valueLabelsDrawn(const RenderedPicture& picture, const PanelLayout& panel)
{
    int labels = 0;
    bool inLabel = false;
    // Reaches 8 rows beyond the panel at both ends, as the labels of the outermost ticks may stick
    // out past it.
    for (int y = top(panel) - 8; y <= bottom(panel) + 8; ++y) {
        bool dark = false;
        // Stops 6 pixels short of the panel, so that marks right beside the axis are not taken for
        // text.
        for (int x = 0; x < pixel(panel.left) - 6; ++x) {
            dark = dark || picture.isDark(x, y);
        }
        // Only the change from light to dark counts: dark rows 10 to 16 and 40 to 46 give 2. Two
        // labels are told apart only if a light row lies between them.
        labels += dark && !inLabel ? 1 : 0;
        inLabel = dark;
    }
    return labels;
}

// One tall panel of a few millivolts, and twelve short ones: each gets a handful of labels at a
// 1-2-5 step, never a ruler's worth.
TEST(PlotRendererTest, APanelShowsAtMostEightValueLabelsAtOneTwoFiveSteps)
{
    struct Case {
        int panels;
        int height;
    };
    for (const auto& [panels, height] : {Case{1, 1400}, Case{1, 600}, Case{12, 1696}}) {
        std::vector<std::string> names;
        for (int panel = 0; panel < panels; ++panel) {
            names.push_back("q" + std::to_string(panel));
        }
        PlotData data(names, {"average"}, period, plotColumnsFor(800));
        for (unsigned long long k = 0; k < 200; ++k) {
            for (std::size_t quantity = 0; quantity < names.size(); ++quantity) {
                // A sawtooth from 0 to exactly 8 every 50 periods, since k % 50 reaches 49.
                addPeriod(data, quantity, k, constant(8.0 * static_cast<double>(k % 50) / 49));
            }
        }
        const RenderedPicture picture(data, 800, height);
        for (const PanelLayout& panel : picture.layout().panels) {
            const std::vector<AxisTick>& ticks = panel.valueAxis.ticks;
            // Also protects the access to ticks[1] below, as fewer than three ticks end the test
            // here.
            ASSERT_GE(ticks.size(), 3U) << panels << " panels, " << height;
            EXPECT_LE(ticks.size(), 8U) << panels << " panels, " << height;
            const double step = ticks[1].position - ticks[0].position;
            // Divides the step by its power of ten: 0.5 has the logarithm -0.301, which rounds
            // down to -1 and gives 0.5 / 0.1 = 5. The 1e-9 keeps a step such as 0.001 from landing
            // just under -3, which would turn its mantissa into 10.
            const double mantissa = step / std::pow(10, std::floor(std::log10(step) + 1e-9));
            EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
                        std::fabs(mantissa - 5) < 1e-6)
                << step;
            // Compares the ticks of the layout with the text found in the pixels, so a label that
            // is missing or runs into its neighbour shows up.
            EXPECT_EQ(valueLabelsDrawn(picture, panel), static_cast<int>(ticks.size()))
                << panel.quantity << " of " << panels << " panels, " << height;
        }
    }
}

} // namespace

// A count beside the values: on an axis of its own, on the right, it leaves the band its height.
TEST(PlotRendererTest, ACountIsDrawnOnAnAxisOfItsOwn)
{
    PlotData data({"volts"}, {"average", "count"}, period, plotColumnsFor(800));
    for (unsigned long long k = 0; k < 100; ++k) {
        // The integer expression k / 10 % 2 switches between 0 and 1 every ten periods, giving a
        // level of 5 or 5.5 and, further down, a count of 1000 or 2000.
        const double level = 5 + static_cast<double>(k / 10 % 2) / 2;
        const unsigned long long boundary = (k + 1) * period;
        data.addBandValue(0, boundary, level - 0.05);
        data.addBandValue(0, boundary, level + 0.05);
        data.addPolicyValue(0, 0, boundary, level);
        data.addPolicyValue(0, 1, boundary, 1000 + static_cast<double>(k / 10 % 2) * 1000);
    }
    const RenderedPicture picture(data);
    const PanelLayout& panel = picture.panel();
    // The band runs from 4.95 to 5.55. An axis shared with the count would have to reach 2000 and
    // would flatten the band to nothing.
    EXPECT_LT(panel.valueAxis.high - panel.valueAxis.low, 2);
    EXPECT_LE(panel.rightAxis.low, 1000);
    EXPECT_GE(panel.rightAxis.high, 2000);
    EXPECT_FALSE(panel.rightAxis.ticks.empty());
    // Period 25 is at the lower level, with 5 and 1000, and period 55 at the upper one, with 5.5
    // and 2000.
    for (const unsigned long long k : {25ULL, 55ULL}) {
        const int x = columnOfPeriod(picture, k);
        const double level = 5 + static_cast<double>(k / 10 % 2) / 2;
        expectRowsNear(rowsWhere(panel, x, [&](int px, int py) { return picture.isLine(px, py, 0); }), panel.yOf(level),
                       2);
        EXPECT_TRUE(picture.isLine(x, pixel(panel.yOn(panel.rightAxis, k / 10 % 2 == 0 ? 1000 : 2000)), 1)) << k;
    }
}
