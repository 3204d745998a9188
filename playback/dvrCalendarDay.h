#pragma once

#include <cstdint>

// A day of the local calendar and the seconds it spans: from its first second to its last, by
// the time zone's own rules (a day with a daylight-saving change has 23 or 25 hours).
struct dvrCalendarDay {
    int day = 0;   // 1-31
    int month = 0; // 1-12
    int year = 0;

    bool operator==(const dvrCalendarDay&) const = default;

    // Days of a month of the Gregorian calendar; 0 for a month outside 1-12.
    static int daysInMonth(int month, int year);
    // The first second of the day in local time (64-bit at every step).
    std::int64_t firstSecond() const;
    // The last second: one before the next day's first.
    std::int64_t lastSecond() const;
    // The day after this one.
    dvrCalendarDay next() const;
    bool isBefore(const dvrCalendarDay& other) const;
    // The local day a time falls on.
    static dvrCalendarDay of(std::int64_t time);
};
