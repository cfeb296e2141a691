// A picture encoded as a PNG while it is drawn, a strip of rows at a time: the whole drawing is
// repeated for each strip, shifted up by whole rows onto an image of the strip's height, so only
// one strip's pixels are ever held. A shift by whole pixels leaves cairo's antialiasing as it is,
// so the pixels are those of the picture drawn whole.
#pragma once

#include <cairo.h>

#include <functional>
#include <string>

namespace quorvel::drevane::decimate::plot {

// Draws the whole picture with the context given, in the picture's own coordinates.
using DrawPicture = std::function<void(cairo_t*)>;

inline constexpr int defaultStripRows = 64;

// Appends the PNG of the `width` x `height` picture that `draw` makes to `encoded`, 8-bit RGB.
// Returns an error message, empty on success.
std::string encodePngInStrips(int width, int height, const DrawPicture& draw, std::string& encoded,
                              int stripRows = defaultStripRows);

} // namespace quorvel::drevane::decimate::plot
