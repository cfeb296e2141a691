/*
 * Brings text of either encoding to UTF-8. The choice is made once for the whole text: if every
 * sequence in it is well-formed UTF-8 it is copied as it stands, and a single bad byte makes all
 * of it be read as Windows-1252, one character a byte.
 */
#include "text/TextEncoding.h"

#include <cstdint>

namespace quorvel::drevane::decimate {
namespace {

// The characters of 0x80 to 0x9F; 0 where the code page has none.
constexpr char16_t windows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                          0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Writes at most three bytes, so `c` must stay below 0x10000, as the table and plain bytes do.
// 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace

bool isUtf8(std::string_view text)
{
    const auto byte = [&text](std::size_t index) { return static_cast<std::uint8_t>(text[index]); };
    for (std::size_t index = 0; index < text.size();) {
        const std::uint8_t lead = byte(index);
        if (lead < 0x80) {
            ++index;
            continue;
        }
        std::size_t length = 0;
        char32_t c = 0;
        char32_t smallest = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, c = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, c = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            // F5 to F7 also match this mask; the upper limit below refuses them, as F5 alone gives
            // at least 0x140000.
            length = 4, c = lead & 0x07, smallest = 0x10000;
        } else {
            return false;
        }
        // `index` is below the size here, so the subtraction cannot wrap.
        if (text.size() - index < length)
            return false;
        for (std::size_t next = 1; next < length; ++next) {
            if ((byte(index + next) & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (byte(index + next) & 0x3F);
        }
        // C0 AF decodes to 0x2F, below the smallest value for two bytes, so it is refused as
        // overlong.
        if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        index += length;
    }
    return true;
}

std::string utf8FromWindows1252(std::string_view text)
{
    std::string utf8;
    utf8.reserve(text.size() * 2);
    for (const char byte : text) {
        const auto c = static_cast<std::uint8_t>(byte);
        const char16_t high = c >= 0x80 && c < 0xA0 ? windows1252High[c - 0x80] : 0;
        // A 0 from the table means the byte's own number: 0x81 becomes U+0081, and 0xE9 becomes
        // U+00E9.
        appendUtf8(utf8, high != 0 ? high : c);
    }
    return utf8;
}

std::string asUtf8(std::string_view text)
{
    return isUtf8(text) ? std::string(text) : utf8FromWindows1252(text);
}

} // namespace quorvel::drevane::decimate
