// Parts made on their own threads reach the stream in the parts' order, whatever order the
// threads run in: a part that writes waits for its turn, and gets it; a part that ends early
// leaves its text to be written in its turn.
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

TEST(OrderedOutputTest, PartsMadeInAnyOrderAreWrittenInPartOrder)
{
    constexpr unsigned parts = 12;
    constexpr unsigned pieces = 5;
    std::ostringstream out;
    OrderedOutput output(out);
    std::vector<std::thread> threads;
    for (unsigned part = 0; part < parts; ++part) {
        threads.emplace_back([&output, part] {
            std::mt19937 random(part);
            for (unsigned piece = 0; piece < pieces; ++piece) {
                pause(random);
                std::string text = pieceOf(part, piece);
                output.write(part, text);
                EXPECT_TRUE(text.empty());
            }
            pause(random);
            output.end(part, pieceOf(part, pieces));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(output.failed());
    std::string expected;
    for (unsigned part = 0; part < parts; ++part)
        for (unsigned piece = 0; piece <= pieces; ++piece)
            expected += pieceOf(part, piece);
    EXPECT_EQ(out.str(), expected);
}

TEST(OrderedOutputTest, ALaterPartWaitsToWriteButNotToEnd)
{
    std::ostringstream out;
    OrderedOutput output(out);
    output.end(2, "two\n");
    std::atomic<bool> written{false};
    std::thread later([&output, &written] {
        std::string text = "one\n";
        output.write(1, text);
        written = true;
        output.end(1, "one, last\n");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written);
    EXPECT_EQ(out.str(), "");
    output.end(0, "zero\n");
    later.join();
    output.waitUntilWritten(2);
    EXPECT_EQ(out.str(), "zero\none\none, last\ntwo\n");
}

TEST(OrderedOutputTest, TellsWhenTheStreamHasFailed)
{
    std::ostringstream out;
    out.setstate(std::ios::badbit);
    OrderedOutput output(out);
    std::string text = "zero\n";
    output.write(0, text);
    EXPECT_TRUE(output.failed());
}

} // namespace
