#pragma once

#include <optional>
#include <string_view>
#include <vector>

// A list of GPIO line offsets as the settings write it: "0-7,12" is lines 0 to 7 and 12, in that
// order. At most 16 lines, each listed once; blanks around the parts are allowed.
class dvrGpioLineList {
public:
    static constexpr std::size_t largestCount = 16;
    static constexpr unsigned highestOffset = 65535;

    // Nothing when the text is not such a list; an empty text is an empty list.
    static std::optional<std::vector<unsigned>> parse(std::string_view text);
};
