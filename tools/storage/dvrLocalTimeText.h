#pragma once

#include <cstdint>
#include <string>

// Times as users type and read them: local "YYYY-MM-DD HH:MM:SS".
class dvrLocalTimeText {
public:
    // False, with the reason, for text of another shape, fields out of range, or a time the
    // local clocks skip.
    static bool parse(const std::string& text, std::int64_t& time, std::string& reason);
    static std::string format(std::int64_t time);
};
