/*
 * Draws a panel's data by walking its columns, mapping their times to x through the layout and
 * their values to y through the panel. Both functions clear the current path, gather all columns
 * into one path and paint it in a single call, so overlapping pieces are not painted twice. The
 * colour and line settings they make stay on the context afterwards.
 */
#include "plot/PanelSeries.h"

#include <algorithm>
#include <cmath>

namespace quorvel::drevane::decimate::plot::detail {

namespace {

// A line covers its columns from edge to edge, as the band does; at least a little either side
// of the centre, so that a lone narrow column still shows.
struct ColumnSpan {
    double begin, centre, end;
};

// A column from x = 10 to 10.5 has its centre at 10.25 and spans 9.25 to 11.25.
ColumnSpan spanOf(const PlotData& data, std::size_t column, const PlotLayout& layout)
{
    const double begin = layout.xOf(static_cast<double>(data.columnBegin(column)));
    const double end = layout.xOf(static_cast<double>(data.columnEnd(column)));
    const double centre = (begin + end) / 2;
    return {std::min(begin, centre - 1), centre, std::max(end, centre + 1)};
}

} // namespace

void fillBand(cairo_t* cr, const PlotData& data, std::size_t quantity, const PlotLayout& layout,
              const PanelLayout& panel, double opacity)
{
    cairo_new_path(cr);
    for (std::size_t column = 0; column < data.columnCount(); ++column) {
        const ValueRange& band = data.band(quantity, column);
        if (band.empty()) {
            continue;
        }
        const double left = std::floor(layout.xOf(static_cast<double>(data.columnBegin(column))));
        // Rounding outwards can still give no width when both edges fall on the same whole pixel;
        // left + 1 then keeps the column visible.
        const double right = std::max(std::ceil(layout.xOf(static_cast<double>(data.columnEnd(column)))), left + 1);
        // y grows downwards, so the high value gives the top edge.
        const double top = std::floor(panel.yOf(band.high));
        const double bottom = std::max(std::ceil(panel.yOf(band.low)), top + 1);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
    }
    cairo_set_source_rgba(cr, bandColour.red, bandColour.green, bandColour.blue, opacity);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // One fill for all rectangles: where rounding makes neighbours share a pixel, `opacity` is
    // applied once and no darker seam appears.
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void strokeLine(cairo_t* cr, const PlotData& data, std::size_t quantity, std::size_t policy, const PlotLayout& layout,
                const PanelLayout& panel, const Axis& axis, double width)
{
    cairo_new_path(cr);
    bool inRun = false;
    double lastY = 0;
    // Runs one step past the last column, which counts as having no value, so that a run reaching
    // the end is closed by the same code as one before a gap.
    for (std::size_t column = 0; column <= data.columnCount(); ++column) {
        const bool hasValue = column < data.columnCount() && !data.line(quantity, policy, column).empty();
        if (!hasValue) {
            if (inRun) {
                cairo_line_to(cr, spanOf(data, column - 1, layout).end, lastY);
            }
            inRun = false;
            continue;
        }
        const ValueRange& range = data.line(quantity, policy, column);
        const ColumnSpan span = spanOf(data, column, layout);
        const double yLow = panel.yOn(axis, range.low);
        const double yHigh = panel.yOn(axis, range.high);
        // Enter the column's range at the end nearer the previous column.
        const bool lowFirst = !inRun || std::fabs(yLow - lastY) <= std::fabs(yHigh - lastY);
        const double yFirst = lowFirst ? yLow : yHigh;
        lastY = lowFirst ? yHigh : yLow;
        // A move starts a new subpath, so nothing is drawn across the gap before this run.
        if (!inRun) {
            cairo_move_to(cr, span.begin, yFirst);
        }
        cairo_line_to(cr, span.centre, yFirst);
        cairo_line_to(cr, span.centre, lastY);
        inRun = true;
    }
    const Rgb colour = lineColour(policy);
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
    cairo_set_line_width(cr, width);
    // Round joins keep the sharp turns at narrow columns from growing spikes, and butt caps end a
    // run exactly at its column's edge.
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
}

} // namespace quorvel::drevane::decimate::plot::detail
