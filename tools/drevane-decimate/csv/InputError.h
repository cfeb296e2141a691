// What is wrong with the input, and where: the line (from 1) and the CSV column (from 1) of the
// cell at fault; 0 where there is none.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

struct InputPosition {
    std::uint64_t line = 0;
    std::size_t column = 0;
};

class InputError : public std::runtime_error {
public:
    InputError(InputPosition position, const std::string& message);

    [[nodiscard]] InputPosition position() const { return m_position; }

private:
    InputPosition m_position;
};

// `text` in double quotes for a message: shortened when long, control characters escaped.
[[nodiscard]] std::string quotedForMessage(std::string_view text);

} // namespace quorvel::drevane::decimate
