/*
 * Shows reading progress as one terminal line on standard error. Running totals go to update,
 * which redraws at most every 100 ms; clear wipes the line. Both go by m_shown, which tells
 * whether a bar is on the line.
 */
#include "app/Progress.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace quorvel::drevane::decimate {
namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(100);
constexpr int barWidth = 30;

} // namespace

std::unique_ptr<Progress> Progress::forInput(std::optional<std::uint64_t> inputBytes)
{
    if (!inputBytes || !::isatty(STDERR_FILENO))
        return nullptr;
    return std::make_unique<Progress>(*inputBytes);
}

Progress::Progress(std::uint64_t inputBytes) : m_inputBytes(inputBytes) {}

void Progress::update(std::uint64_t bytesRead, std::uint64_t rows)
{
    const Clock::time_point now = Clock::now();
    // The first call, and the first after clear, draws at once whatever m_lastDrawn holds.
    if (m_shown && now - m_lastDrawn < redrawInterval)
        return;
    m_lastDrawn = now;
    m_shown = true;

    // Capped because bytesRead beyond m_inputBytes could make barWidth - filled negative, a width
    // fmt throws on. Half read gives 15 filled cells of 30.
    const double done =
        m_inputBytes == 0 ? 1.0 : std::min(1.0, static_cast<double>(bytesRead) / static_cast<double>(m_inputBytes));
    const auto filled = static_cast<int>(done * barWidth);
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const double rowsPerSecond = seconds > 0 ? static_cast<double>(rows) / seconds : 0.0;
    fmt::print(stderr, "\r[{:#<{}}{:.<{}}] {:3.0f}%  {:.0f} rows/s\x1b[K", "", filled, "", barWidth - filled,
               done * 100.0, rowsPerSecond);
    std::fflush(stderr);
}

void Progress::clear()
{
    if (!m_shown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

} // namespace quorvel::drevane::decimate
