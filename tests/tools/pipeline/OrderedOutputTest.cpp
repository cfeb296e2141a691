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
            std::string last = pieceOf(part, pieces);
            output.end(part, last);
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
    std::string two = "two\n";
    output.end(2, two);
    EXPECT_TRUE(two.empty());
    std::atomic<bool> written{false};
    std::thread later([&output, &written] {
        std::string text = "one\n";
        output.write(1, text);
        written = true;
        std::string last = "one, last\n";
        output.end(1, last);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written);
    EXPECT_EQ(out.str(), "");
    std::string zero = "zero\n";
    output.end(0, zero);
    later.join();
    output.waitUntilWritten(2);
    EXPECT_EQ(out.str(), "zero\none\none, last\ntwo\n");
}

// The budget is shared by every part held: one that would take it past waits for its turn to end,
// however many parts wait behind a long one.
TEST(OrderedOutputTest, PartsEndingEarlyHoldNoMoreThanTheBudget)
{
    std::ostringstream out;
    OrderedOutput output(out, 8);
    std::string one = "one1\n";
    output.end(1, one);
    std::atomic<bool> ended{false};
    std::thread later([&output, &ended] {
        std::string two = "two2\n";
        output.end(2, two);
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ended);
    std::string zero = "zero\n";
    output.end(0, zero);
    later.join();
    std::string three = "three\n";
    output.end(3, three);
    EXPECT_EQ(out.str(), "zero\none1\ntwo2\nthree\n");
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
