#pragma once

#include <optional>
#include <string_view>

// The number typed into a numeric settings field: blanks around it, an optional sign and decimal
// digits that fit a signed 32-bit value. Anything else ("12x", "abc", "1e3") is no number, so
// the field refuses it instead of storing a part of it.
class dvrSettingNumber {
public:
    static std::optional<int> parse(std::string_view text);
};
