// drevane-decimate --plot as a user runs it: the picture's file refused before any input is read,
// and pictures read back as PNG pixels or SVG elements.
#include "ProgramRun.h"

#include <QString>
#include <QXmlStreamReader>
#include <cairo.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace {

using namespace drevane_test;
using testing::HasSubstr;

constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";

// `rows` rows, one per millisecond, of a value between 0 and 1, but 1000 in the row `spike`.
std::string recordingWithASpike(unsigned rows, unsigned spike)
{
    std::string text = "t,a\n";
    for (unsigned row = 0; row < rows; ++row)
        text += fmt::format("{}.{:03},{}\n", row / 1000, row % 1000, row == spike ? 1000.0 : (row * 7919 % 1000) / 1e3);
    return text;
}

// The groups the SVG names as panels, or -1 when it is not well-formed XML.
int panelGroupsOf(const std::string& svg)
{
    QXmlStreamReader reader(QByteArray::fromStdString(svg));
    int panels = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("g") &&
            reader.attributes().value(QLatin1String("class")) == QLatin1String("panel"))
            ++panels;
    }
    return reader.hasError() ? -1 : panels;
}

// A PNG read back with cairo, to look at its pixels.
class PngPixels {
public:
    explicit PngPixels(const std::string& path)
        : m_surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy)
    {
    }

    bool valid() const { return cairo_surface_status(m_surface.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(m_surface.get()); }
    int height() const { return cairo_image_surface_get_height(m_surface.get()); }

    // The light fill of the band between each period's minimum and maximum.
    bool isBand(int x, int y) const
    {
        const auto near = [](double channel, double wanted) { return std::fabs(channel - wanted) < 0.02; };
        const std::array<double, 3> rgb = at(x, y);
        return near(rgb[0], 0.68) && near(rgb[1], 0.79) && near(rgb[2], 0.94);
    }

    // The highest pixel of column `x` in a colour (the band or a line, not the greys of the
    // frame, the grid and the text), or the height when there is none.
    int colouredTop(int x) const
    {
        for (int y = 0; y < height(); ++y) {
            const std::array<double, 3> rgb = at(x, y);
            if (*std::max_element(rgb.begin(), rgb.end()) - *std::min_element(rgb.begin(), rgb.end()) > 0.1)
                return y;
        }
        return height();
    }

    std::array<double, 3> at(int x, int y) const
    {
        const unsigned char* row = cairo_image_surface_get_data(m_surface.get()) +
                                   static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(m_surface.get());
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, row + 4 * x, sizeof pixel);
        return {((pixel >> 16) & 0xff) / 255.0, ((pixel >> 8) & 0xff) / 255.0, (pixel & 0xff) / 255.0};
    }

private:
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> m_surface;
};

class DrevaneDecimatePlotTest : public DrevaneDecimateTest {};

// A name, a place or a size the picture cannot have ends the run before the input is even
// opened, and before the output is truncated.
TEST_F(DrevaneDecimatePlotTest, ABadPictureIsRefusedBeforeAnyInputIsRead)
{
    writeFile("out.csv", "kept\n");
    for (const char* plot :
         {"picture.jpg", "picture", "missing/picture.png", "missing/picture.pdf", "picture.pdf.gz", "."}) {
        const Result result = run(fmt::format("-f csv -o out.csv --plot {} missing.csv", plot));
        EXPECT_EQ(result.status, 2) << plot;
        EXPECT_THAT(result.err, HasSubstr(fmt::format("error: --plot {}: ", plot)));
        EXPECT_THAT(result.err, testing::Not(HasSubstr("missing.csv")));
        EXPECT_EQ(readScratchFile("out.csv"), "kept\n") << plot;
    }
    const Result badSize = run("-f csv -o out.csv --plot p.png --plot-size 0x0 -", "t,a\n0,1\n");
    EXPECT_EQ(badSize.status, 2);
    EXPECT_EQ(readScratchFile("out.csv"), "kept\n");
    EXPECT_FALSE(fs::exists(scratchPath("p.png")));
}

struct PictureCase {
    const char* name;
    const char* arguments;
    std::string input;
    int panels;

    friend void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }
};

class DrawsAPicture : public DrevaneDecimatePlotTest, public testing::WithParamInterface<PictureCase> {};

// The picture is added to the output, which stays what it is without it.
TEST_P(DrawsAPicture, AsPngSvgAndPdfBesideTheOutput)
{
    const std::string& input = GetParam().input;
    const Result plain = run(fmt::format("-f csv {}", GetParam().arguments), input);
    ASSERT_EQ(plain.status, 0);
    for (const char* name : {"picture.png", "picture.svg", "picture.pdf"}) {
        const Result result = run(fmt::format("-f csv --plot {} {}", name, GetParam().arguments), input);
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(result.err, plain.err) << name;
        EXPECT_EQ(result.out, plain.out) << name;
        const std::string picture = readScratchFile(name);
        const fs::path extension = fs::path(name).extension();
        if (extension == ".png")
            EXPECT_EQ(picture.substr(0, 8), pngSignature);
        else if (extension == ".pdf")
            EXPECT_EQ(picture.substr(0, 5), "%PDF-");
        else
            EXPECT_EQ(panelGroupsOf(picture), GetParam().panels);
    }
}

INSTANTIATE_TEST_SUITE_P(
    DrevaneDecimatePlotTest, DrawsAPicture,
    testing::Values(PictureCase{"DemoSignal", "", "", 3},
                    PictureCase{"DemoSignalWithPolicies", "--period 50ms --policy min,max,average", "", 3},
                    PictureCase{"StandardInput", "--time-jump 5s -", "t,a,b\n0.5,1,\n1.5,2,3\n1.2,3,4\n9,4,5\n", 2},
                    PictureCase{"IsoTimesOnStandardInput", "--period 1min --columns b -",
                                "t,a,b\n2024-05-01T23:59:00Z,1,2\n2024-05-02T00:03:00Z,3,\n", 1}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The title names the input by its file, not by the folders it was reached through; the PDF's
// title is the picture's.
TEST_F(DrevaneDecimatePlotTest, TheTitleNamesTheFileWithoutItsFolders)
{
    const std::string recording = "t,a\n0,1\n1,2\n";
    fs::create_directories(scratchPath("data/2024"));
    writeFile("data/2024/run.csv", recording);
    for (const auto& [input, title] : {std::pair{"data/2024/run.csv", "run.csv"},
                                       {"./data/2024/run.csv", "run.csv"},
                                       {"/dev/fd/3 3<data/2024/run.csv", "3"},
                                       {"-", "standard input"},
                                       {"", "demo signal"}}) {
        const Result result = run(fmt::format("-o /dev/null --plot title.pdf {}", input), recording);
        ASSERT_EQ(result.status, 0) << input << ": " << result.err;
        EXPECT_THAT(readScratchFile("title.pdf"), HasSubstr(fmt::format("/Title ({})", title))) << input;
    }
}

// Rows every five minutes for six hours from `start` hours and `minute` minutes, UTC.
std::string sixHoursFrom(int start, int minute)
{
    std::string text = "t,a\n";
    for (int row = 0; row < 72; ++row) {
        const int at = start * 60 + minute + 5 * row;
        text += fmt::format("2024-05-01T{:02}:{:02}:00Z,{}\n", at / 60, at % 60, row * 37 % 100);
    }
    return text;
}

// The time axis is labelled as the csv writes the times: Unix seconds written as dates are drawn
// as the same times read as dates; on the clock of --utc-offset, periods and labels are those of
// the same clock times read as UTC, but for the clock's name in the axis' unit.
TEST_F(DrevaneDecimatePlotTest, TheTimeAxisIsLabelledAsTheCsvWritesTheTimes)
{
    const auto picture = [&](const std::string& name, const std::string& arguments, const std::string& input) {
        const Result result =
            run(fmt::format("-o /dev/null --plot-size 800x300 --plot {} {} -", name, arguments), input);
        EXPECT_EQ(result.status, 0) << arguments << ": " << result.err;
        return readScratchFile(name);
    };
    const std::string dates = "t,a\n2024-05-01T23:59:00Z,1\n2024-05-02T00:03:00Z,3\n2024-05-02T00:04:30Z,2\n";
    const std::string unixSeconds = "t,a\n1714607940,1\n1714608180,3\n1714608270,2\n";
    const std::string asDates = picture("dates.png", "--period 1min", dates);
    EXPECT_EQ(picture("unix-iso.png", "--period 1min --output-time iso", unixSeconds), asDates);
    EXPECT_NE(picture("unix.png", "--period 1min", unixSeconds), asDates);

    picture("local.png", "--period 1h --utc-offset +05:30", sixHoursFrom(0, 0));
    picture("as-utc.png", "--period 1h", sixHoursFrom(5, 30));
    const PngPixels local(scratchPath("local.png")), asUtc(scratchPath("as-utc.png"));
    ASSERT_TRUE(local.valid() && asUtc.valid());
    int differing = 0, differingInTheUnit = 0;
    for (int y = 0; y < local.height(); ++y) {
        for (int x = 0; x < local.width(); ++x) {
            const bool unit = y >= local.height() - 16 && x >= local.width() - 150;
            const bool differs = local.at(x, y) != asUtc.at(x, y);
            (unit ? differingInTheUnit : differing) += differs ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(differingInTheUnit, 0);
}

// A pause of half the recording: with --gaps empty nothing is drawn across it, where the live
// rule draws the repeated result.
TEST_F(DrevaneDecimatePlotTest, APauseIsDrawnAsAGapWithEmptyGaps)
{
    std::string recording = "t,a\n";
    for (int row = 0; row < 200; ++row)
        recording += fmt::format("{}.{},{}\n", row / 10, row % 10, row % 17);
    for (int row = 800; row < 1000; ++row)
        recording += fmt::format("{}.{},{}\n", row / 10, row % 10, row % 17);
    for (const auto& [gaps, drawn] : {std::pair{"empty", false}, {"repeat", true}}) {
        const Result result =
            run(fmt::format("-o /dev/null --gaps {} --plot-size 800x300 --plot gap.png -", gaps), recording);
        ASSERT_EQ(result.status, 0) << result.err;
        const PngPixels png(scratchPath("gap.png"));
        ASSERT_TRUE(png.valid());
        // The middle of the pause, from 40 s to 60 s of the 100 s, lies between x 340 and 480.
        for (int x = 340; x < 480; x += 7)
            EXPECT_EQ(png.colouredTop(x) < png.height(), drawn) << gaps << ", x " << x;
    }
}

TEST_F(DrevaneDecimatePlotTest, MoreThanTwelveQuantitiesAreNamedInAWarning)
{
    std::string header = "t";
    std::string row = "0";
    for (int quantity = 1; quantity <= 14; ++quantity) {
        header += fmt::format(",q{}", quantity);
        row += ",1";
    }
    const Result result = run("--plot p.svg -o /dev/null -", header + "\n" + row + "\n1" + row.substr(1) + "\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "drevane-decimate: warning: the picture shows the first 12 quantities; left out: q13, q14 "
                          "(--columns chooses which)\n"
                          "drevane-decimate: note: the picture is 1600x1696 pixels, taller than --plot-size 1600x900, "
                          "so that each of the 12 panels is at least 110 pixels high\n");
    EXPECT_EQ(panelGroupsOf(readScratchFile("p.svg")), 12);
}

// `quantities` columns of two rows each.
std::string recordingOf(int quantities)
{
    std::string header = "t";
    std::string row;
    for (int quantity = 1; quantity <= quantities; ++quantity) {
        header += fmt::format(",q{}", quantity);
        row += fmt::format(",{}", quantity);
    }
    return header + "\n0" + row + "\n1" + row + "\n";
}

// Panels keep a readable height: a picture too low for them is drawn taller, and a note says so.
TEST_F(DrevaneDecimatePlotTest, APictureTooLowForItsPanelsGrowsTallerAndSaysSo)
{
    struct Case {
        int quantities;
        const char* size;
        int height;
    };
    for (const auto& [quantities, size, height] :
         {Case{12, "1600x900", 1696}, Case{2, "800x200", 346}, Case{2, "800x400", 400}, Case{1, "800x211", 211}}) {
        const Result result =
            run(fmt::format("-o /dev/null --plot-size {} --plot p.png -", size), recordingOf(quantities));
        ASSERT_EQ(result.status, 0) << result.err;
        const PngPixels png(scratchPath("p.png"));
        ASSERT_TRUE(png.valid());
        EXPECT_EQ(png.height(), height) << size;
        if (height == std::stoi(std::strchr(size, 'x') + 1))
            EXPECT_EQ(result.err, "") << size;
        else
            EXPECT_EQ(result.err, fmt::format("drevane-decimate: note: the picture is {}x{} pixels, taller than "
                                              "--plot-size {}, so that each of the {} panels is at least 110 pixels "
                                              "high\n",
                                              png.width(), height, size, quantities));
    }
}

// A million rows at 10 ms periods: many periods to each pixel column, and the column of the
// spike's period still has its band reach far above all the others.
TEST_F(DrevaneDecimatePlotTest, TheSpikeOfOneSampleInAMillionShows)
{
    const Result result =
        run("-o /dev/null --period 10ms --plot-size 800x400 --plot spike.png -", recordingWithASpike(1000000, 654321));
    ASSERT_EQ(result.status, 0) << result.err;
    const PngPixels png(scratchPath("spike.png"));
    ASSERT_TRUE(png.valid());
    std::vector<std::pair<int, int>> tops; // y, x
    for (int x = 0; x < png.width(); ++x) {
        if (png.colouredTop(x) < png.height())
            tops.emplace_back(png.colouredTop(x), x);
    }
    ASSERT_GT(tops.size(), 600u);
    std::sort(tops.begin(), tops.end());
    const auto [spikeTop, spikeColumn] = tops.front();
    const int usualTop = tops[tops.size() / 2].first;
    EXPECT_LT(spikeTop, png.height() / 4);
    EXPECT_GT(usualTop, png.height() * 3 / 4);
    EXPECT_GT(tops[3].first, usualTop - 10) << "only the spike's column reaches up";
    // The average of its period stays low: what reaches the spike is the band.
    bool bandAtTheSpike = false;
    for (int y = spikeTop; y < spikeTop + 4; ++y)
        bandAtTheSpike = bandAtTheSpike || png.isBand(spikeColumn, y);
    EXPECT_TRUE(bandAtTheSpike);
}

// The picture is bounded by its size, not by the input: ten times the rows take the same
// memory, within twice the run without a picture.
TEST_F(DrevaneDecimatePlotTest, PeakMemoryWithAPictureStaysFlat)
{
    const char* const sanitizerOptions = std::getenv("ASAN_OPTIONS");
    ::setenv("ASAN_OPTIONS", fmt::format("{}:quarantine_size_mb=0", sanitizerOptions ? sanitizerOptions : "").c_str(),
             1);
    // Two threads: with one parser per CPU the sanitizer's per-thread allocator caches fill for a
    // while, which says nothing about the picture.
    const std::vector<std::string> plain{"-f", "csv", "--threads", "2", "--period", "1ms", "-o", "/dev/null", "-"};
    std::vector<std::string> plotted = plain;
    plotted.insert(plotted.begin(), {"--plot", "memory.png"});
    const std::string small = recordingWithASpike(100000, 5);
    const std::string large = recordingWithASpike(1000000, 5);
    const long plottedSmall = peakKilobytesOf(plotted, small);
    const long plottedLarge = peakKilobytesOf(plotted, large);
    const long plainLarge = peakKilobytesOf(plain, large);
    ASSERT_GT(plottedSmall, 0);
    ASSERT_GT(plottedLarge, 0);
    ASSERT_GT(plainLarge, 0);
    EXPECT_LT(plottedLarge - plottedSmall, 4 * 1024);
    EXPECT_LT(plottedLarge, 2 * plainLarge);
}

} // namespace
