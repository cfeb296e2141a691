/*
 * Opens the drawing library at run time and looks up its encoder by name. The result holds either
 * a function pointer or an error text. The program's own location decides which file is opened.
 */
#include "plot/PictureModule.h"

#include <fmt/format.h>

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

namespace quorvel::drevane::decimate::plot {

namespace {

LoadedPictureModule failure(const std::string& path, const char* reason)
{
    // dlsym can yield null without an error being recorded, in which case `reason` is null.
    return {nullptr,
            fmt::format("the drawing module {} cannot be loaded: {}", path, reason ? reason : "it has no entry point")};
}

} // namespace

LoadedPictureModule loadPictureModule(const std::string& path)
{
    // Every library it needs is bound now, so that a missing one is reported here and not halfway
    // through the run.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        return failure(path, ::dlerror());
    }
    void* entry = ::dlsym(module, encodePictureSymbol);
    if (!entry) {
        // The message is formatted before dlclose, which may replace the text that dlerror
        // returned.
        LoadedPictureModule missing = failure(path, ::dlerror());
        ::dlclose(module);
        return missing;
    }
    return {reinterpret_cast<EncodePicture>(entry), {}};
}

LoadedPictureModule loadProgramsPictureModule()
{
    std::error_code error;
    // The link leads to the executable itself, even when the program was started through a
    // symbolic link or found by a search path.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {nullptr, fmt::format("the drawing module cannot be found: the program's own path is unknown: {}",
                                     error.message())};
    }
    return loadPictureModule((program.parent_path() / DREVANE_PICTURE_MODULE_FROM_PROGRAM).lexically_normal().string());
}

} // namespace quorvel::drevane::decimate::plot
