// Panels as groups of their own in cairo's SVG output. cairo 1.16's SVG surface leaks each group
// pushed with cairo_push_group, so the renderer instead marks where each panel's drawing begins
// and ends, with a mark that cannot be seen, and the SVG text is wrapped between the marks.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <string>

namespace quorvel::drevane::decimate::plot {

// Draws the mark: a white pixel in the picture's top-left corner, on the white background.
void markPanelBoundary(cairo_t* cr);

// Replaces the marks of `panelCount` panels (one more mark than panels) by groups with
// id="panel-1".. and class="panel". Returns false, leaving `svg` unchanged, unless the marks are
// found and what lies between each two of them is a balanced sequence of elements.
bool nameSvgPanelGroups(std::string& svg, std::size_t panelCount);

} // namespace quorvel::drevane::decimate::plot
