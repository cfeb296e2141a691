/*
 * Runs pusher and popper threads against one shared queue for several crowd sizes, then checks the
 * tallies once all have ended. Pushers number their items from 1, and poppers tally what they take
 * by pusher until an item numbered 0 ends them. The pushers are joined before those end marks go
 * in, and the poppers before any tally is read.
 */
#include "input/BoundedQueue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <thread>
#include <vector>

using namespace quorvel::drevane::decimate;

namespace {

struct Crowd {
    std::size_t capacity;
    unsigned pushers;
    unsigned poppers;
};

// Each pusher's items reach the poppers once each and in the order pushed, however many wait
// on either side of a queue that is mostly full or mostly empty; a waiter that is never woken
// hangs the test.
TEST(BoundedQueueTest, HandsOnEveryItemOnceInOrderWhateverWaits)
{
    constexpr unsigned itemsEach = 3'000;
    for (const Crowd crowd : {Crowd{1, 1, 1}, Crowd{1, 3, 1}, Crowd{1, 1, 3}, Crowd{2, 4, 4}, Crowd{64, 2, 5}}) {
        struct Item {
            unsigned pusher = 0;
            unsigned number = 0;
        };
        BoundedQueue<Item> queue(crowd.capacity);
        // Per popper, per pusher: the items taken, and whether they came in order.
        std::vector<std::vector<unsigned>> taken(crowd.poppers, std::vector<unsigned>(crowd.pushers, 0));
        // Packed bits of one vector<bool> must not be written from several threads, so each popper
        // has an inner vector of its own.
        std::vector<std::vector<bool>> inOrder(crowd.poppers, std::vector<bool>(crowd.pushers, true));
        std::vector<std::vector<unsigned>> last(crowd.poppers, std::vector<unsigned>(crowd.pushers, 0));
        std::vector<std::thread> threads;
        for (unsigned popper = 0; popper < crowd.poppers; ++popper)
            threads.emplace_back([&, popper] {
                for (;;) {
                    const Item item = queue.pop();
                    if (item.number == 0)
                        return;
                    // Gaps are fine, since other poppers take the items between: 1, 4, 9 passes,
                    // while 4 after 4 or 3 after 4 fails.
                    if (item.number <= last[popper][item.pusher])
                        inOrder[popper][item.pusher] = false;
                    last[popper][item.pusher] = item.number;
                    ++taken[popper][item.pusher];
                }
            });
        std::vector<std::thread> pushers;
        for (unsigned pusher = 0; pusher < crowd.pushers; ++pusher)
            pushers.emplace_back([&, pusher] {
                for (unsigned number = 1; number <= itemsEach; ++number)
                    queue.push({pusher, number});
            });
        for (std::thread& pusher : pushers)
            pusher.join();
        // One end mark for each popper, as each returns after taking one; pushed any earlier, a
        // mark could end a popper with items still to come.
        for (unsigned popper = 0; popper < crowd.poppers; ++popper)
            queue.push({});
        for (std::thread& thread : threads)
            thread.join();

        const std::string where = std::to_string(crowd.capacity) + " places, " + std::to_string(crowd.pushers) +
                                  " pushing, " + std::to_string(crowd.poppers) + " popping";
        for (unsigned pusher = 0; pusher < crowd.pushers; ++pusher) {
            unsigned total = 0;
            for (unsigned popper = 0; popper < crowd.poppers; ++popper) {
                total += taken[popper][pusher];
                EXPECT_TRUE(inOrder[popper][pusher]) << where;
            }
            // Summed over the poppers, since how they share a pusher's 3000 items is left to
            // chance.
            EXPECT_EQ(total, itemsEach) << where;
        }
        Item left;
        EXPECT_FALSE(queue.tryPop(left)) << where;
        EXPECT_TRUE(queue.empty()) << where;
    }
}

} // namespace
