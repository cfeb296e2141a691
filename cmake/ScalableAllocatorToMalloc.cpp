// Linked into every program of an AddressSanitizer build. TBB's scalable allocator keeps its own
// pools, into which AddressSanitizer and LeakSanitizer cannot see; a program's own definitions of
// its two entry points take precedence over the library's, so every item goes through malloc
// and a use after free or a leaked item is reported.
#include <tbb/scalable_allocator.h>

#include <cstdlib>

// Visible to the shared libraries despite the project's hidden default.
#define DREVANE_INTERPOSED __attribute__((visibility("default")))

extern "C" {

DREVANE_INTERPOSED void* scalable_malloc(size_t size)
{
    return std::malloc(size);
}

DREVANE_INTERPOSED void scalable_free(void* ptr)
{
    std::free(ptr);
}

} // extern "C"
