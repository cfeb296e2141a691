// Names and text cells as they come: UTF-8, or from older Windows programs in their code page
// for Western languages (Windows-1252, Latin-1 with printable characters in 0x80 to 0x9F).
#pragma once

#include <string>
#include <string_view>

namespace quorvel::drevane::decimate {

// Well-formed UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
[[nodiscard]] bool isUtf8(std::string_view text);

// Each byte as its Windows-1252 character, in UTF-8. The five bytes that code page leaves
// undefined become the control characters of the same number, so that two texts never become one.
[[nodiscard]] std::string utf8FromWindows1252(std::string_view text);

// `text` itself when it is UTF-8, else as utf8FromWindows1252 reads it.
[[nodiscard]] std::string asUtf8(std::string_view text);

} // namespace quorvel::drevane::decimate
