/*
 * Sorts the sentinels into numbers and texts once, so that isMarker can test a cell by its text
 * without parsing it.
 */
#include "input/MissingValues.h"

#include "text/DecimalTicks.h"
#include "text/ValueParsing.h"

#include <algorithm>

namespace quorvel::drevane::decimate {

MissingValues::MissingValues(const std::vector<std::string>& sentinels)
    : m_texts{"NA", "N/A", "n/a", "#N/A", "null", "NULL", "None", "NaN", "-NaN", "nan", "-nan", "-"}
{
    for (const std::string& sentinel : sentinels) {
        const Parsed<std::optional<double>> number = parseValue(sentinel);
        // The sentinel -999 goes to m_numbers; one that gives no number is trimmed into m_texts,
        // since isMarker trims the cell before comparing.
        if (number.ok() && number.value)
            m_numbers.push_back(*number.value);
        else
            m_texts.emplace_back(trimBlanks(sentinel));
    }
}

bool MissingValues::isMarker(std::string_view cell) const
{
    const std::string_view text = trimBlanks(cell);
    return text.empty() || std::find(m_texts.begin(), m_texts.end(), text) != m_texts.end();
}

} // namespace quorvel::drevane::decimate
