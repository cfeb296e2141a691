// The one entry point of the drawing module: the picture of a PlotData, encoded in memory. The
// module holds everything that needs cairo or libpng, so that a run without a picture does not
// load them (see PictureModule.h); the program and the module share this declaration. Both are
// built together, with the same compiler and standard library, so C++ objects may cross; an
// exception may not, and comes back as the error.
#pragma once

#include "plot/PlotData.h"
#include "plot/PlotDescription.h"

#include <string>

namespace quorvel::drevane::decimate::plot {

enum class PlotFormat { Png, Svg, Pdf };

} // namespace quorvel::drevane::decimate::plot

extern "C" {

// Appends the `width` x `height` picture of `data` to `encoded`. Returns false when it cannot be
// drawn, with `error` saying why and `encoded` unspecified. Frees cairo's font caches before it
// returns.
[[gnu::visibility("default")]] bool
drevane_decimate_encode_picture(quorvel::drevane::decimate::plot::PlotFormat format,
                                const quorvel::drevane::decimate::plot::PlotData& data,
                                const quorvel::drevane::decimate::plot::PlotDescription& description, int width,
                                int height, std::string& encoded, std::string& error) noexcept;
}

namespace quorvel::drevane::decimate::plot {

using EncodePicture = decltype(&drevane_decimate_encode_picture);
inline constexpr char encodePictureSymbol[] = "drevane_decimate_encode_picture";

} // namespace quorvel::drevane::decimate::plot
