// The memory of a pipeline's input items, given back and handed out again: the items are made
// and released in the pipeline's thread, one per row, so that a row costs no trip through the
// general allocator. Blocks of the first size asked for are kept; any other size is the
// allocator's. Outlives every item allocated from it.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace quorvel::drevane::decimate {

class ItemBlocks {
public:
    ItemBlocks() = default;
    ~ItemBlocks()
    {
        for (void* block : m_free)
            ::operator delete(block);
    }

    ItemBlocks(const ItemBlocks&) = delete;
    ItemBlocks& operator=(const ItemBlocks&) = delete;

    [[nodiscard]] void* take(std::size_t bytes)
    {
        if (m_bytes == 0)
            m_bytes = bytes;
        if (bytes != m_bytes || m_free.empty())
            return ::operator new(bytes);
        void* block = m_free.back();
        m_free.pop_back();
        return block;
    }

    void give(void* block, std::size_t bytes)
    {
        if (bytes == m_bytes)
            m_free.push_back(block);
        else
            ::operator delete(block);
    }

private:
    std::size_t m_bytes = 0;
    std::vector<void*> m_free;
};

// An allocator over ItemBlocks, for boost::allocate_shared.
template <typename T> class ItemAllocator {
public:
    using value_type = T;

    explicit ItemAllocator(ItemBlocks& blocks) : m_blocks(&blocks) {}
    template <typename U> ItemAllocator(const ItemAllocator<U>& other) : m_blocks(other.blocks()) {}

    [[nodiscard]] T* allocate(std::size_t count) { return static_cast<T*>(m_blocks->take(count * sizeof(T))); }
    void deallocate(T* block, std::size_t count) { m_blocks->give(block, count * sizeof(T)); }

    [[nodiscard]] ItemBlocks* blocks() const { return m_blocks; }

    template <typename U> friend bool operator==(const ItemAllocator& a, const ItemAllocator<U>& b)
    {
        return a.blocks() == b.blocks();
    }
    template <typename U> friend bool operator!=(const ItemAllocator& a, const ItemAllocator<U>& b)
    {
        return !(a == b);
    }

private:
    ItemBlocks* m_blocks;
};

} // namespace quorvel::drevane::decimate
