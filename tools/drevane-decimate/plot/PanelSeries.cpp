#include "PanelSeries.h"

#include <algorithm>
#include <cmath>

namespace quorvel::drevane::decimate::plot::detail {

namespace {

constexpr double lineWidth = 1.5;

double columnCentre(const PlotData& data, std::size_t column, const PlotLayout& layout)
{
    return (layout.xOf(static_cast<double>(data.columnBegin(column))) +
            layout.xOf(static_cast<double>(data.columnEnd(column)))) /
           2;
}

// A line of one column alone would have no length: it spans its column, at least a few pixels.
void addLoneColumn(cairo_t* cr, const PlotData& data, std::size_t column, const PlotLayout& layout, double y)
{
    const double begin = layout.xOf(static_cast<double>(data.columnBegin(column)));
    const double end = layout.xOf(static_cast<double>(data.columnEnd(column)));
    const double halfWidth = std::max((end - begin) / 2, 1.5);
    const double centre = (begin + end) / 2;
    cairo_move_to(cr, centre - halfWidth, y);
    cairo_line_to(cr, centre + halfWidth, y);
}

} // namespace

void fillBand(cairo_t* cr, const PlotData& data, std::size_t quantity, const PlotLayout& layout,
              const PanelLayout& panel)
{
    cairo_new_path(cr);
    for (std::size_t column = 0; column < data.columnCount(); ++column) {
        const ValueRange& band = data.band(quantity, column);
        if (band.empty()) {
            continue;
        }
        const double left = std::floor(layout.xOf(static_cast<double>(data.columnBegin(column))));
        const double right = std::max(std::ceil(layout.xOf(static_cast<double>(data.columnEnd(column)))), left + 1);
        const double top = std::floor(panel.yOf(band.high));
        const double bottom = std::max(std::ceil(panel.yOf(band.low)), top + 1);
        cairo_rectangle(cr, left, top, right - left, bottom - top);
    }
    cairo_set_source_rgb(cr, bandColour.red, bandColour.green, bandColour.blue);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
}

void strokeLine(cairo_t* cr, const PlotData& data, std::size_t quantity, std::size_t policy, const PlotLayout& layout,
                const PanelLayout& panel)
{
    cairo_new_path(cr);
    std::size_t runLength = 0;
    double lastY = 0;
    for (std::size_t column = 0; column <= data.columnCount(); ++column) {
        const bool hasValue = column < data.columnCount() && !data.line(quantity, policy, column).empty();
        if (!hasValue) {
            if (runLength == 1) {
                addLoneColumn(cr, data, column - 1, layout, lastY);
            }
            runLength = 0;
            continue;
        }
        const ValueRange& range = data.line(quantity, policy, column);
        const double x = columnCentre(data, column, layout);
        const double yLow = panel.yOf(range.low);
        const double yHigh = panel.yOf(range.high);
        // Enter the column's range at the end nearer the previous column.
        const bool lowFirst = runLength == 0 || std::fabs(yLow - lastY) <= std::fabs(yHigh - lastY);
        const double yFirst = lowFirst ? yLow : yHigh;
        lastY = lowFirst ? yHigh : yLow;
        if (runLength == 0) {
            cairo_move_to(cr, x, yFirst);
        } else {
            cairo_line_to(cr, x, yFirst);
        }
        cairo_line_to(cr, x, lastY);
        ++runLength;
    }
    const Rgb colour = lineColour(policy);
    cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
}

} // namespace quorvel::drevane::decimate::plot::detail
