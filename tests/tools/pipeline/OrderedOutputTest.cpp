// Parts made on their own threads reach the stream in the parts' order, whatever order the
// threads run in; a part that holds too much waits for its turn, and gets it.
#include "pipeline/OrderedOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace quorvel::drevane::decimate;

namespace {

std::string pieceOf(unsigned part, unsigned piece)
{
    return "part " + std::to_string(part) + " piece " + std::to_string(piece) + "\n";
}

void pause(std::mt19937& random)
{
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 2000)(random)));
}

TEST(OrderedOutputTest, PartsEndingInAnyOrderAreWrittenInPartOrder)
{
    constexpr unsigned parts = 12;
    constexpr unsigned pieces = 5;
    std::ostringstream out;
    {
        OrderedOutput output(out, 1024 * 1024);
        std::vector<std::thread> threads;
        for (unsigned part = 0; part < parts; ++part) {
            threads.emplace_back([&output, part] {
                std::mt19937 random(part);
                for (unsigned piece = 0; piece < pieces; ++piece) {
                    pause(random);
                    std::string text = pieceOf(part, piece);
                    output.append(part, text);
                    EXPECT_TRUE(text.empty());
                }
                pause(random);
                output.end(part);
            });
        }
        output.waitUntilWritten(parts);
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_FALSE(output.failed());
    }
    std::string expected;
    for (unsigned part = 0; part < parts; ++part)
        for (unsigned piece = 0; piece < pieces; ++piece)
            expected += pieceOf(part, piece);
    EXPECT_EQ(out.str(), expected);
}

TEST(OrderedOutputTest, PartHoldingMoreThanTheBoundWaitsUntilTheEarlierPartsEnd)
{
    std::ostringstream out;
    OrderedOutput output(out, 16);
    // Under the bound a later part goes on at once.
    std::thread underBound([&output] {
        std::string text = "two,short\n";
        output.append(2, text);
        output.end(2);
    });
    underBound.join();

    std::atomic<bool> appended{false};
    std::thread overBound([&output, &appended] {
        std::string text = "one,longer than the bound\n";
        output.append(1, text);
        appended = true;
        output.end(1);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(appended);

    std::string text = "zero\n";
    output.append(0, text);
    output.end(0);
    overBound.join();
    output.waitUntilWritten(3);
    EXPECT_EQ(out.str(), "zero\none,longer than the bound\ntwo,short\n");
}

} // namespace
