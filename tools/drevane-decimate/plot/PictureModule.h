// The drawing module, loaded only for a picture: cairo, libpng and the libraries they bring in
// (fontconfig, freetype, pixman, X11...) cost memory on every run that loads them. It is found
// relative to the running program, where the build and the installation both put it, never
// through the environment.
#pragma once

#include "plot/PictureEncoding.h"

#include <string>

namespace quorvel::drevane::decimate::plot {

struct LoadedPictureModule {
    EncodePicture encode = nullptr; // null when the module could not be loaded
    std::string error;
};

// Loads the module at `path` and finds its entry point. It stays loaded until the process ends:
// the libraries it brings in keep process-wide state, and unloading them at exit gains nothing.
LoadedPictureModule loadPictureModule(const std::string& path);
// The module of the running program's installation.
LoadedPictureModule loadProgramsPictureModule();

} // namespace quorvel::drevane::decimate::plot
