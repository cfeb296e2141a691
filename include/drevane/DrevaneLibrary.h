// The library's entry points for its host. Loading the library runs none of its code;
// initialize() and deinitialize() only count, atomically, and may be called from any thread.
#pragma once

#include <drevane/drevane_export.h>

#include <atomic>

namespace quorvel {

class DREVANE_EXPORT DrevaneLibrary {
public:
    static void initialize();
    static void deinitialize();

    DrevaneLibrary() = default;
    DrevaneLibrary(const DrevaneLibrary&) = default;
    DrevaneLibrary(DrevaneLibrary&&) = default;
    // Defined in the library so that hosts link against them; they change nothing.
    DrevaneLibrary& operator=(const DrevaneLibrary&);
    DrevaneLibrary& operator=(DrevaneLibrary&&) noexcept;

private:
    // initialize() calls less deinitialize() calls, modulo 2^32.
    static std::atomic<unsigned int> _initCount;
};

} // namespace quorvel
