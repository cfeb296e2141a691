// The picture's rows from top to bottom: the title, the panels with their names above them, and
// the time axis below the last. The renderer lays its panels out by them, and the program asks
// from them how tall a picture must be for each panel to stay readable.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorvel::drevane::decimate::plot {

inline constexpr double labelSize = 11;
inline constexpr double tickLength = 4;
inline constexpr double titleHeight = 34;
inline constexpr double panelNameHeight = 17;
inline constexpr double panelGap = 8;
// Two lines of time labels and the axis' unit below them.
inline constexpr double timeAxisHeight = 3.8 * labelSize + 2 * tickLength;
// Fewer pixels leave a panel's values and its value labels too cramped to read.
inline constexpr int minPanelHeight = 110;

// The height of each panel's plot area in a picture `height` pixels high.
inline double panelHeightIn(double height, std::size_t panels)
{
    const auto count = static_cast<double>(std::max<std::size_t>(panels, 1));
    return (height - titleHeight - timeAxisHeight - panelGap * (count - 1)) / count - panelNameHeight;
}

// `height`, or the least height that gives each of `panels` panels minPanelHeight pixels.
inline int pictureHeightFor(std::size_t panels, int height)
{
    const auto count = static_cast<double>(std::max<std::size_t>(panels, 1));
    const double needed =
        titleHeight + timeAxisHeight + count * (minPanelHeight + panelNameHeight) + panelGap * (count - 1);
    return std::max(height, static_cast<int>(std::ceil(needed)));
}

} // namespace quorvel::drevane::decimate::plot
