// The result of parsing a text: the value, or what is wrong with the text.
#pragma once

#include <string_view>

namespace quorvel::drevane::decimate {

// `error` says what is wrong with the text and is empty on success.
template <typename T> struct Parsed {
    T value{};
    std::string_view error;

    [[nodiscard]] bool ok() const { return error.empty(); }
};

} // namespace quorvel::drevane::decimate
