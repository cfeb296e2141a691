/*
 * Carries the place of a fault beside its message, and turns raw input text into something that
 * can stand inside one.
 */
#include "csv/InputError.h"

#include <fmt/format.h>

namespace quorvel::drevane::decimate {

InputError::InputError(InputPosition position, const std::string& message)
    : std::runtime_error(message), m_position(position)
{
}

std::string quotedForMessage(std::string_view text)
{
    constexpr std::size_t shownLength = 40;
    std::string quoted = "\"";
    for (const char c : text.substr(0, shownLength)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\')
            quoted += fmt::format("\\{}", c);
        else if (byte < 0x20 || byte == 0x7f)
            quoted += fmt::format("\\x{:02x}", byte);
        else
            quoted += c;
    }
    quoted += '"';
    // Both counts are of input bytes before escaping: 41 bytes give "(first 40 of 41 bytes)",
    // exactly 40 give no note.
    if (text.size() > shownLength)
        quoted += fmt::format(" (first {} of {} bytes)", shownLength, text.size());
    return quoted;
}

} // namespace quorvel::drevane::decimate
