#include "playback/dvrCalendarDay.h"

#include <ctime>

int dvrCalendarDay::daysInMonth(int month, int year) {
    static constexpr int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : lengths[month - 1];
}

dvrCalendarDay dvrCalendarDay::next() const {
    dvrCalendarDay following = *this;
    if (++following.day > daysInMonth(month, year)) {
        following.day = 1;
        if (++following.month > 12) {
            following.month = 1;
            ++following.year;
        }
    }
    return following;
}

dvrCalendarDay dvrCalendarDay::of(std::int64_t time) {
    const std::time_t when = static_cast<std::time_t>(time);
    std::tm parts{};
    localtime_r(&when, &parts);
    return {parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900};
}

std::int64_t dvrCalendarDay::firstSecond() const {
    // Noon exists on every day; midnight does not where the clocks skip it. The first second of
    // the day is found between the noon before and this noon: local dates only move forward.
    std::tm parts{};
    parts.tm_mday = day;
    parts.tm_mon = month - 1;
    parts.tm_year = year - 1900;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    std::int64_t high = static_cast<std::int64_t>(std::mktime(&parts));
    std::int64_t low = high - 36 * 3600; // on an earlier day
    while (high - low > 1) {
        const std::int64_t middle = low + (high - low) / 2;
        if (!of(middle).isBefore(*this))
            high = middle;
        else
            low = middle;
    }
    return high;
}

bool dvrCalendarDay::isBefore(const dvrCalendarDay& other) const {
    if (year != other.year)
        return year < other.year;
    if (month != other.month)
        return month < other.month;
    return day < other.day;
}

std::int64_t dvrCalendarDay::lastSecond() const { return next().firstSecond() - 1; }
