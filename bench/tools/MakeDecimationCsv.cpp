// Writes the input of the end-to-end comparison: a header "time,q1,...,qN", then one row per
// millisecond with the time in seconds and N measured values, the same for every run.
#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <fmt/os.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

int main(int argc, char** argv)
{
    std::uint64_t rows = 0;
    unsigned quantities = 8;
    std::string path;
    CLI::App app("Writes a CSV of measured values, 1 ms apart, for the decimation benchmarks.");
    app.add_option("rows", rows, "number of rows")
        ->required()
        ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{10'000'000'000}));
    app.add_option("file", path, "the CSV file to write")->required();
    app.add_option("-q,--quantities", quantities, "number of quantity columns")->check(CLI::Range(1u, 1000u));
    CLI11_PARSE(app, argc, argv);

    try {
        auto out = fmt::output_file(path);
        out.print("time");
        for (unsigned q = 1; q <= quantities; ++q)
            out.print(",q{}", q);
        out.print("\n");

        std::mt19937_64 generator(1);
        std::normal_distribution<double> noise(0.0, 0.5);
        for (std::uint64_t row = 0; row < rows; ++row) {
            out.print("{}.{:03}", row / 1000, row % 1000);
            for (unsigned q = 1; q <= quantities; ++q)
                out.print(",{:.6f}", 20.0 + 5.0 * std::sin(static_cast<double>(row) * 1e-4 * q) + noise(generator));
            out.print("\n");
        }
        out.close();
    } catch (const std::exception& error) {
        fmt::print(stderr, "drevane-bench-csv: cannot write {}: {}\n", path, error.what());
        return 1;
    }
    return 0;
}
