// The data of one panel as cairo paths: the band of each column and each policy's line.
#pragma once

#include "plot/PlotData.h"
#include "plot/PlotRenderer.h"

#include <cairo.h>

#include <cstddef>

namespace quorvel::drevane::decimate::plot::detail {

// The band of every column as whole-pixel rectangles at least one pixel wide and high, so that
// a column's extreme shows however narrow the column is. At `opacity` below 1 it is a coat through
// which what was drawn before shows; over itself it keeps its colour.
void fillBand(cairo_t* cr, const PlotData& data, std::size_t quantity, const PlotLayout& layout,
              const PanelLayout& panel, double opacity);

// The line of a policy: through each column's centre, as a vertical stroke over the column's
// range of values, broken where a column has no value; each run of columns is drawn from the
// first one's start to the last one's end; `width` pixels wide, placed by `axis`.
void strokeLine(cairo_t* cr, const PlotData& data, std::size_t quantity, std::size_t policy, const PlotLayout& layout,
                const PanelLayout& panel, const Axis& axis, double width);

} // namespace quorvel::drevane::decimate::plot::detail
