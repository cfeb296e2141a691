// The fuzzer's bytes as drevane-decimate's command line, one argument per NUL-separated piece.
// Whatever they are, parsing must end in an exit status of 0 or 2, or in options that the
// program can run with: a period of at least one tick, policies among their names and none
// twice, a format and a time unit among their names, a time-jump span of a tick or more, and a
// time pattern only with the time format it reads.
#include "app/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace quorvel::drevane::decimate;

[[noreturn]] void fault(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

class NullBuffer : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

bool validOptions(const Options& options)
{
    const std::vector<Policy>& policies = options.pipeline.policies;
    const bool policiesValid = !policies.empty() && std::all_of(policies.begin(), policies.end(), [&](Policy policy) {
        return policy >= 0 && policy <= Policy::StdDev && std::count(policies.begin(), policies.end(), policy) == 1;
    });
    const auto format = static_cast<int>(options.pipeline.format);
    const auto unit = static_cast<int>(options.pipeline.timeUnit);
    const auto gaps = static_cast<int>(options.pipeline.gaps);
    const auto stamp = static_cast<int>(options.pipeline.stamp);
    const bool patternValid = !options.csv.timePattern || options.csv.timeFormat == TimeFormat::Iso;
    return options.pipeline.period.toInteger() > 0 && policiesValid && format >= 0 && format <= 1 && unit >= 0 &&
           unit <= 3 && (!options.pipeline.timeJump || options.pipeline.timeJump->toInteger() > 0) && gaps >= 0 &&
           gaps <= 1 && stamp >= 0 && stamp <= 1 && patternValid;
}

} // namespace

// The parser writes its help and its complaints to the standard streams, which the fuzzer
// throws away.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static NullBuffer discarded;
    std::cout.rdbuf(&discarded);
    std::cerr.rdbuf(&discarded);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> arguments{"drevane-decimate"};
    arguments.emplace_back();
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    const auto parsed = parseCommandLine(static_cast<int>(arguments.size()), argv.data());
    if (const int* status = std::get_if<int>(&parsed)) {
        if (*status != 0 && *status != 2)
            fault("the command line ended with a status other than 0 and 2");
    } else if (!validOptions(std::get<Options>(parsed))) {
        fault("the command line gave options the program cannot run with");
    }
    return 0;
}
