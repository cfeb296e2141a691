// The fuzzer's bytes, read as a sequence of operations on a decimating processor: items with any
// times and values, period and policy changes (invalid ones too), time jumps, time-source
// replacements and flushes. After every operation the processor must agree with DecimationModel
// and account for every value it accepted.
#include "DecimationCrossCheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FuzzedChoices {
public:
    explicit FuzzedChoices(FuzzedDataProvider& data) : m_data(data) {}

    template <typename Integer> Integer pick(Integer low, Integer high)
    {
        return m_data.ConsumeIntegralInRange(low, high);
    }
    double real(double low, double high) { return m_data.ConsumeFloatingPointInRange(low, high); }

private:
    FuzzedDataProvider& m_data;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    FuzzedChoices choices(provider);
    drevane_test::DecimationCrossCheck<FuzzedChoices> check(choices);
    std::string operations;
    while (provider.remaining_bytes() > 0) {
        operations += check.step() + '\n';
        const std::string mismatch = check.mismatch();
        if (!mismatch.empty()) {
            std::fprintf(stderr, "after these operations:\n%s\nthe processor and the model part:\n%s",
                         operations.c_str(), mismatch.c_str());
            std::abort();
        }
    }
    return 0;
}
