// Long random streams through the processor and through DecimationModel, comparing after every
// step every item that comes out, which input items the processor still holds, and where every
// accepted value went.
#include "DecimationCrossCheck.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace drevane_test {
namespace {

class RandomChoices {
public:
    explicit RandomChoices(std::uint64_t seed) : m_random(seed) {}

    template <typename Integer> Integer pick(Integer low, Integer high)
    {
        return std::uniform_int_distribution<Integer>(low, high)(m_random);
    }
    double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(m_random); }

private:
    std::mt19937_64 m_random;
};

class DecimationModelTest : public testing::TestWithParam<int> {};

TEST_P(DecimationModelTest, ProcessorAgreesWithTheModelAndLosesNoValue)
{
    RandomChoices choices(static_cast<std::uint64_t>(GetParam()));
    DecimationCrossCheck<RandomChoices> check(choices);
    for (int step = 0; step < 5000; ++step) {
        const std::string operation = check.step();
        const std::string mismatch = check.mismatch();
        ASSERT_TRUE(mismatch.empty()) << "step " << step << ", " << operation << ":\n" << mismatch;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, DecimationModelTest, testing::Range(1, 21));

} // namespace
} // namespace drevane_test
