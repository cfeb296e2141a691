// The pipeline's input items, made many to a block. Each item's shared_ptr shares the reference
// count of its block (the aliasing constructor), and its list of values lies in its block too,
// so that an item costs neither a count nor an allocation of its own: a row waiting in an open
// period costs its item, its values and the decimators' pointers to it, nothing more. A block is
// destroyed, its items with it, once none of them is held, and its memory is taken again; the
// items of a pipeline are released in about the order they were made, so few blocks are ever
// partly held. Blocks are small, since an item's hash, made as the decimators read it, goes back
// for the next rows only as its block is destroyed. Make the items, and let them go, in the
// pipeline's thread. Outlives every item made from it.
#pragma once

#include <quorvel/staging/MeasuredQuantitiesItem.h>

#include <boost/shared_ptr.hpp>

#include <array>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace quorvel::drevane::decimate {

class ItemBlocks {
public:
    using Item = staging::MeasuredQuantitiesItem;

    static constexpr std::size_t itemsPerBlock = 32;
    // Blocks kept for reuse; those beyond, freed after a long period, go back to the allocator.
    static constexpr std::size_t blocksKept = 16;

    // The quantities of every item with values.
    explicit ItemBlocks(Item::Types types)
        : m_types(std::move(types)), m_listLength(m_types.size() > 1 ? static_cast<std::size_t>(m_types.size()) : 0)
    {
    }
    ~ItemBlocks()
    {
        m_current.reset();
        for (Block* block : m_free)
            delete block;
    }

    ItemBlocks(const ItemBlocks&) = delete;
    ItemBlocks& operator=(const ItemBlocks&) = delete;

    // An item with one value for each quantity, in their order.
    [[nodiscard]] boost::shared_ptr<Item> make(const utilities::Timestamp& time, const double* values)
    {
        Block& block = current();
        const std::size_t index = block.made;
        return place(block, time, staging::DistancesToNextItem(), m_types, values,
                     block.lists.get() + index * m_listLength);
    }
    // An item without values.
    [[nodiscard]] boost::shared_ptr<Item> makeEmpty(const utilities::Timestamp& time)
    {
        return place(current(), time, staging::DistancesToNextItem());
    }

private:
    struct Block {
        explicit Block(std::size_t listLength)
            : lists(listLength == 0 ? nullptr : new double[itemsPerBlock * listLength])
        {
        }

        std::array<std::aligned_storage_t<sizeof(Item), alignof(Item)>, itemsPerBlock> items;
        std::unique_ptr<double[]> lists;
        std::size_t made = 0;

        void destroyItems()
        {
            for (std::size_t index = 0; index < made; ++index)
                std::launder(reinterpret_cast<Item*>(&items[index]))->~Item();
            made = 0;
        }
    };

    struct GiveBack {
        ItemBlocks* blocks;

        void operator()(Block* block) const
        {
            block->destroyItems();
            if (blocks->m_free.size() < blocksKept)
                blocks->m_free.push_back(block);
            else
                delete block;
        }
    };

    Block& current()
    {
        if (!m_current || m_current->made == itemsPerBlock)
            m_current = boost::shared_ptr<Block>(takeBlock(), GiveBack{this});
        return *m_current;
    }

    template <typename... Arguments> boost::shared_ptr<Item> place(Block& block, Arguments&&... arguments)
    {
        Item* item = ::new (&block.items[block.made]) Item(std::forward<Arguments>(arguments)...);
        ++block.made;
        return boost::shared_ptr<Item>(m_current, item);
    }

    Block* takeBlock()
    {
        if (m_free.empty())
            return new Block(m_listLength);
        Block* block = m_free.back();
        m_free.pop_back();
        return block;
    }

    Item::Types m_types;
    // A single value lies in its item.
    std::size_t m_listLength;
    std::vector<Block*> m_free;
    boost::shared_ptr<Block> m_current;
};

} // namespace quorvel::drevane::decimate
