#include "RenderedPicture.h"

#include "plot/PlotData.h"
#include "plot/PngStrips.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace quorvel::drevane::decimate::plot;

namespace {

constexpr unsigned long long period = 10'000'000;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr int width = 800;
constexpr int height = 400;

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

struct Reading {
    const std::string* bytes;
    std::size_t offset;
};

cairo_status_t readFrom(void* closure, unsigned char* data, unsigned int length)
{
    auto* reading = static_cast<Reading*>(closure);
    if (reading->bytes->size() - reading->offset < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, reading->bytes->data() + reading->offset, length);
    reading->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

Surface decoded(const std::string& png)
{
    Reading reading{&png, 0};
    return {cairo_image_surface_create_from_png_stream(readFrom, &reading), cairo_surface_destroy};
}

// The periods' minimum, maximum and average of one quantity, as the decimators would send them;
// `values(k)` gives the three for period k, NaN where the period is empty.
struct Signal {
    const char* name;
    unsigned long long periods;
    std::function<std::vector<double>(unsigned long long)> values;
};

PlotData plotOf(const Signal& signal)
{
    // A second quantity without values draws a panel with a note: text across strip edges.
    PlotData data({"signal", "dead"}, {"average", "max"}, period, plotColumnsFor(width));
    for (unsigned long long k = 0; k < signal.periods; ++k) {
        const std::vector<double> values = signal.values(k);
        const unsigned long long boundary = (k + 1) * period;
        data.addBandValue(0, boundary, values[0]);
        data.addBandValue(0, boundary, values[1]);
        data.addPolicyValue(0, 0, boundary, values[2]);
        data.addPolicyValue(0, 1, boundary, values[1]);
        data.addBandValue(1, boundary, nan);
    }
    return data;
}

const Signal signals[] = {
    {"a spike of one period in 10^5", 100'000,
     [](unsigned long long k) {
         return k == 34'567 ? std::vector<double>{0, 100, 0.01} : std::vector<double>{0, 1, 0.5};
     }},
    {"a gap", 300,
     [](unsigned long long k) {
         const double value = static_cast<double>(k) / 30;
         return k >= 120 && k < 180 ? std::vector<double>{nan, nan, nan}
                                    : std::vector<double>{value - 1, value + 1, value};
     }},
    {"a square wave", 400,
     [](unsigned long long k) {
         const double level = (k / 50) % 2 == 0 ? -3.0 : 7.5;
         return std::vector<double>{level, level + (k % 50 == 0 ? 10.5 : 0), level};
     }},
};

// Every pixel of the PNG drawn in strips of each height, read back, is the pixel of the picture
// drawn whole into one image: the strips' edges cut through the title, the lines, the band, the
// labels and the note.
TEST(PngStripsTest, APictureDrawnInStripsHasThePixelsOfThePictureDrawnWhole)
{
    for (const Signal& signal : signals) {
        const PlotData data = plotOf(signal);
        const RenderedPicture whole(data, width, height);
        for (const int stripRows : {1, 7, 64, height - 1, height, 3 * height}) {
            std::string png;
            const std::string error = encodePngInStrips(
                width, height, [&](cairo_t* cr) { drawPlot(cr, width, height, data, RenderedPicture::description()); },
                png, stripRows);
            ASSERT_EQ(error, "") << signal.name << ", strips of " << stripRows;
            const Surface stripped = decoded(png);
            ASSERT_EQ(cairo_surface_status(stripped.get()), CAIRO_STATUS_SUCCESS) << signal.name;
            ASSERT_EQ(cairo_image_surface_get_format(stripped.get()), CAIRO_FORMAT_RGB24);
            ASSERT_EQ(cairo_image_surface_get_width(stripped.get()), width);
            ASSERT_EQ(cairo_image_surface_get_height(stripped.get()), height);
            int differing = 0;
            std::pair<int, int> first{-1, -1};
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const Rgb expected = whole.at(x, y);
                    const Rgb actual = pixelOf(stripped.get(), x, y);
                    if (expected.red != actual.red || expected.green != actual.green || expected.blue != actual.blue) {
                        first = differing++ == 0 ? std::pair{x, y} : first;
                    }
                }
            }
            EXPECT_EQ(differing, 0) << signal.name << ", strips of " << stripRows << ": first at (" << first.first
                                    << ", " << first.second << ")";
        }
    }
}

// What cairo cannot make (a strip too wide) or libpng cannot encode (a picture of no rows) is
// reported, and nothing is drawn or written past it.
TEST(PngStripsTest, WhatCairoOrLibpngRefusesIsAnError)
{
    for (const auto& [pictureWidth, pictureHeight] : {std::pair{1 << 20, 10}, {10, 0}}) {
        std::string png;
        int stripsDrawn = 0;
        const std::string error = encodePngInStrips(
            pictureWidth, pictureHeight, [&](cairo_t*) { ++stripsDrawn; }, png);
        EXPECT_NE(error, "") << pictureWidth << "x" << pictureHeight;
        EXPECT_EQ(stripsDrawn, 0) << pictureWidth << "x" << pictureHeight;
        EXPECT_TRUE(png.empty()) << pictureWidth << "x" << pictureHeight;
    }
}

} // namespace
