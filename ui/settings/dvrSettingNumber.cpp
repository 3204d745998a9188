/*
 * Parses trimmed text as an optional sign followed by decimal digits into an int. An empty text, a
 * lone sign, any other character, or a value outside the int range gives nothing.
 */
#include "ui/settings/dvrSettingNumber.h"

#include <climits>

#include "core/text/dvrText.h"

std::optional<int> dvrSettingNumber::parse(std::string_view text) {
    std::string number = dvrText::trimmed(text);
    std::size_t position = 0;
    bool negative = false;
    if (position < number.size() && (number[position] == '+' || number[position] == '-'))
        negative = number[position++] == '-';
    if (position == number.size())
        return std::nullopt;
    long long value = 0;
    for (; position < number.size(); ++position) {
        char c = number[position];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // Parsing stops once the magnitude passes INT_MAX + 1, the largest magnitude needed (for
        // INT_MIN), so the long long never overflows. "2147483648" gets past this check but is
        // accepted only with a minus sign.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value < INT_MIN || value > INT_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}
