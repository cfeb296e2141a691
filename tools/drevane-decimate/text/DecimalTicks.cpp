/*
 * Parses decimal text into views of its digits and does the arithmetic on those digits, so nothing
 * is rounded before the last step of scaleToInteger. parseDecimalNumber takes sign, digits and
 * exponent off the front of the text in turn, and whatever is left over makes it malformed.
 * scaleToInteger and multiplyNumber read both digit runs as one integer through Digits and account
 * for the decimal point in the exponent. The text or storage behind a DecimalNumber must outlive
 * it.
 */
#include "text/DecimalTicks.h"

#include <algorithm>

namespace quorvel::drevane::decimate {
namespace {

// Beyond this an exponent changes nothing: a non-zero number overflows, or rounds to zero.
constexpr long long exponentLimit = 1'000'000;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// May return an empty view; the callers decide whether digits were required.
std::string_view takeDigits(std::string_view& text)
{
    const auto end = std::find_if(text.begin(), text.end(), [](char c) { return !isDigit(c); });
    const auto count = static_cast<std::size_t>(end - text.begin());
    const std::string_view digits = text.substr(0, count);
    text.remove_prefix(count);
    return digits;
}

bool takeSign(std::string_view& text)
{
    if (text.empty() || (text.front() != '+' && text.front() != '-'))
        return false;
    const bool negative = text.front() == '-';
    text.remove_prefix(1);
    return negative;
}

// The exponent's digits, saturated at the limit.
bool takeExponent(std::string_view& text, long long& exponent)
{
    const bool negative = takeSign(text);
    const std::string_view digits = takeDigits(text);
    if (digits.empty())
        return false;
    // Capping at each step keeps the product small, so an exponent of any length cannot overflow.
    long long value = 0;
    for (const char c : digits)
        value = std::min(exponentLimit, value * 10 + (c - '0'));
    exponent = negative ? -value : value;
    return true;
}

// The integer and fraction digits read as one sequence.
class Digits {
public:
    explicit Digits(const DecimalNumber& number) : m_integer(number.integerDigits), m_fraction(number.fractionDigits) {}

    long long size() const { return static_cast<long long>(m_integer.size() + m_fraction.size()); }
    unsigned operator[](long long index) const
    {
        const auto i = static_cast<std::size_t>(index);
        const char c = i < m_integer.size() ? m_integer[i] : m_fraction[i - m_integer.size()];
        return static_cast<unsigned>(c - '0');
    }

private:
    std::string_view m_integer;
    std::string_view m_fraction;
};

// Tests before multiplying, so the value never passes the maximum or wraps: with a maximum of 255,
// 25 accepts a 5 (250 / 10 = 25) but refuses a 6 (249 / 10 = 24).
bool appendDigit(unsigned long long& value, unsigned digit, unsigned long long maximum)
{
    if (value > (maximum - digit) / 10)
        return false;
    value = value * 10 + digit;
    return true;
}

} // namespace

std::string_view trimBlanks(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool DecimalNumber::isZero() const
{
    const auto zero = [](std::string_view digits) {
        return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
    };
    return zero(integerDigits) && zero(fractionDigits);
}

Parsed<DecimalNumber> parseDecimalNumber(std::string_view text, char decimalPoint)
{
    constexpr std::string_view malformed = "is not a decimal number";
    text = trimBlanks(text);
    DecimalNumber number;
    number.negative = takeSign(text);
    number.integerDigits = takeDigits(text);
    if (!text.empty() && text.front() == decimalPoint) {
        text.remove_prefix(1);
        number.fractionDigits = takeDigits(text);
    }
    // ".5" and "5." pass, a lone "." does not.
    if (number.integerDigits.empty() && number.fractionDigits.empty())
        return {{}, malformed};
    if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
        text.remove_prefix(1);
        if (!takeExponent(text, number.exponent))
            return {{}, malformed};
    }
    if (!text.empty())
        return {{}, malformed};
    return {number, {}};
}

Parsed<unsigned long long> scaleToInteger(const DecimalNumber& number, int scaleExponent, unsigned long long maximum)
{
    // Tested before the sign, so that "-0" is accepted as 0.
    if (number.isZero())
        return {0, {}};
    if (number.negative)
        return {0, "is negative"};

    const Digits digits(number);
    // The power of ten left once the digits are read as one integer: "1.5" with scale 7 gives 15
    // and shift 6, so 15 000 000. A negative shift drops that many digits from the end: "2.5" with
    // scale 0 keeps one. `kept` falls below zero for "5e-3", which is under a tenth and rounds to
    // 0.
    const long long shift = number.exponent + scaleExponent - static_cast<long long>(number.fractionDigits.size());
    const long long kept = shift >= 0 ? digits.size() : digits.size() + shift;
    unsigned long long value = 0;
    for (long long i = 0; i < kept; ++i) {
        if (!appendDigit(value, digits[i], maximum))
            return {0, outOfRangeError};
    }
    // A non-zero value gains a digit at each step, so a huge exponent fails within about 20 steps
    // instead of running the loop out.
    if (shift > 0 && value != 0) {
        for (long long i = 0; i < shift; ++i) {
            if (!appendDigit(value, 0, maximum))
                return {0, outOfRangeError};
        }
    }
    // Ties away from zero: the first dropped digit alone decides.
    const bool roundUp = shift < 0 && kept >= 0 && digits[kept] >= 5;
    // Checked before adding 1, which could pass the maximum or wrap to 0.
    if (roundUp && value == maximum)
        return {0, outOfRangeError};
    return {roundUp ? value + 1 : value, {}};
}

// Long multiplication from the last digit: "1.5" times 60 writes 0 carry 30, then 0 carry 9,
// giving "900" with exponent -1, which is 90. The views of `number` must not point into `storage`,
// which is overwritten first.
DecimalNumber multiplyNumber(const DecimalNumber& number, unsigned factor, std::string& storage)
{
    const Digits digits(number);
    storage.assign(static_cast<std::size_t>(digits.size()), '0');
    unsigned carry = 0;
    for (long long i = digits.size() - 1; i >= 0; --i) {
        const unsigned product = digits[i] * factor + carry;
        storage[static_cast<std::size_t>(i)] = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    for (; carry != 0; carry /= 10)
        storage.insert(storage.begin(), static_cast<char>('0' + carry % 10));

    DecimalNumber product;
    product.negative = number.negative;
    // Taken only after the carry is inserted, since an insertion may move the string's buffer.
    product.integerDigits = storage;
    product.exponent = number.exponent - static_cast<long long>(number.fractionDigits.size());
    return product;
}

} // namespace quorvel::drevane::decimate
