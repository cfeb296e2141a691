// Draws a PlotData with cairo: one panel per plotted quantity, stacked over a shared time axis,
// each with its band (light fill), the policies' lines on top and its value axis; a title with
// the input's name, the period and the policies, and a legend when there is more than one.
#pragma once

#include "plot/AxisTicks.h"
#include "plot/PlotData.h"
#include "plot/PlotDescription.h"

#include <cairo.h>

#include <cstddef>
#include <string>
#include <vector>

namespace quorvel::drevane::decimate::plot {

struct Rgb {
    double red, green, blue;
};

// The band is filled on whole pixels, so its pixels have exactly this colour where no line crosses it.
inline constexpr Rgb bandColour{0.68, 0.79, 0.94};
// The colour of the line of the policy listed at `index`.
Rgb lineColour(std::size_t index);

// Where a panel was drawn, in pixels, and the values its axis shows.
struct PanelLayout {
    std::string quantity;
    double left = 0, top = 0, width = 0, height = 0; // the plot area, inside the frame
    Axis valueAxis;
    // On the right, for the lines whose values are not on the band's scale; no ticks when none.
    Axis rightAxis;
    bool hasValues = false;

    double yOf(double value) const { return yOn(valueAxis, value); }
    double yOn(const Axis& axis, double value) const;
};

struct PlotLayout {
    std::vector<PanelLayout> panels;
    Axis timeAxis;

    // Panels share their left edge and width.
    double xOf(double ticks) const;
};

// Counts, sums and spreads are not values of the quantity: on its axis they would squash the band
// flat, so their lines are drawn on an axis of their own, on the right.
bool onTheBandsScale(const std::string& policy);

// Draws the whole picture of `width` x `height` pixels with `cr`, panel after panel, each
// between two marks (see SvgPanelGroups.h).
PlotLayout drawPlot(cairo_t* cr, int width, int height, const PlotData& data, const PlotDescription& description);

// Frees the fonts and caches that cairo and fontconfig keep for the whole process, which a leak
// checker would report at exit. Only while no cairo object is alive; drawing again afterwards
// loads them anew. The module's entry point calls it once its picture is encoded.
void releaseFontCaches();

} // namespace quorvel::drevane::decimate::plot
