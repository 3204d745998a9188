/*
 * Converts local "YYYY-MM-DD HH:MM:SS" text to seconds since the epoch and back. parse checks the
 * text in three stages: the exact shape, then the range of each field, then a round trip through
 * mktime and localtime_r. format writes a time in the same shape that parse reads.
 */
#include "tools/storage/dvrLocalTimeText.h"

#include <cstdio>
#include <ctime>

bool dvrLocalTimeText::parse(const std::string& text, std::int64_t& time, std::string& reason) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char end = 0;
    // The length of 19 and the separator checks fix the layout. A count of 6 means %c found
    // nothing after the seconds.
    if (text.size() != 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour,
                                         &minute, &second, &end) != 6 ||
        text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':') {
        reason = "\"" + text + "\" is not a time of the form YYYY-MM-DD HH:MM:SS";
        return false;
    }
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59) {
        reason = "\"" + text + "\" is not a date and time of day";
        return false;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // A value of -1 lets mktime decide whether summer time is in force on that date.
    parts.tm_isdst = -1;
    const std::time_t made = std::mktime(&parts);
    std::tm back{};
    // mktime normalises out-of-range dates, so 2023-02-31 comes back as March 3 and is rejected. A
    // time inside a skipped hour also comes back with a different hour.
    if (made == static_cast<std::time_t>(-1) || !localtime_r(&made, &back) || back.tm_year != year - 1900 ||
        back.tm_mon != month - 1 || back.tm_mday != day || back.tm_hour != hour || back.tm_min != minute) {
        reason = "\"" + text + "\" does not exist in local time";
        return false;
    }
    time = static_cast<std::int64_t>(made);
    return true;
}

std::string dvrLocalTimeText::format(std::int64_t time) {
    const std::time_t when = static_cast<std::time_t>(time);
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}
