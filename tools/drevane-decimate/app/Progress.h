// A progress bar on standard error for reading a file of known size: percent done and rows per
// second, redrawn a few times a second on one terminal line.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace quorvel::drevane::decimate {

class Progress {
public:
    // A bar only when standard error is a terminal and the input's size is known.
    [[nodiscard]] static std::unique_ptr<Progress> forInput(std::optional<std::uint64_t> inputBytes);

    explicit Progress(std::uint64_t inputBytes);

    void update(std::uint64_t bytesRead, std::uint64_t rows);
    // Removes the bar, before a message or at the end.
    void clear();

private:
    using Clock = std::chrono::steady_clock;

    std::uint64_t m_inputBytes;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_lastDrawn;
    bool m_shown = false;
};

} // namespace quorvel::drevane::decimate
