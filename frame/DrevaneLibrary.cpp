/*
 * Keeps one process-wide count that initialize() raises and deinitialize() lowers, both
 * atomically, so that simultaneous calls from several threads are all counted.
 */
#include <drevane/DrevaneLibrary.h>

namespace quorvel {

std::atomic<unsigned int> DrevaneLibrary::_initCount{0};

void DrevaneLibrary::initialize()
{
    _initCount.fetch_add(1, std::memory_order_seq_cst);
}

void DrevaneLibrary::deinitialize()
{
    _initCount.fetch_sub(1, std::memory_order_seq_cst);
}

DrevaneLibrary& DrevaneLibrary::operator=(const DrevaneLibrary&) = default;
DrevaneLibrary& DrevaneLibrary::operator=(DrevaneLibrary&&) noexcept = default;

} // namespace quorvel
