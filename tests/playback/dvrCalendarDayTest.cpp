/*
 * Checks dvrCalendarDay against the system's time-zone rules by switching TZ for each case. It
 * covers the first and last seconds of a local day, the day a given second falls in, month lengths
 * and the step to the next day. dvrTimeZone restores the process's previous TZ when it goes out of
 * scope, so cases do not leak zones into later tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "playback/dvrCalendarDay.h"

namespace {

// Sets the process's time zone for the lifetime of the object.
class dvrTimeZone {
public:
    explicit dvrTimeZone(const char* zone) {
        // The old value is copied into a string before setenv can change it; a missing TZ is
        // remembered apart from an empty one.
        const char* previous = std::getenv("TZ");
        hadPrevious_ = previous != nullptr;
        if (previous)
            previous_ = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~dvrTimeZone() {
        // Without a previous TZ the variable is removed rather than set to empty, so the library's
        // default zone comes back; tzset makes the change take effect.
        if (hadPrevious_)
            ::setenv("TZ", previous_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool hadPrevious_ = false;
    std::string previous_;
};

TEST(dvrCalendarDayTest, DaysFollowTheTimeZonesOwnRules) {
    struct Case {
        const char* zone;
        dvrCalendarDay day;
        std::int64_t first; // UTC
        std::int64_t hours;
    } cases[] = {
        // Clocks go forward at 03:00: a day of 23 hours, and one of 25 in the autumn.
        {"Europe/Helsinki", {31, 3, 2024}, 1711836000, 23},
        {"Europe/Helsinki", {27, 10, 2024}, 1729976400, 25},
        {"Europe/Helsinki", {15, 6, 2024}, 1718398800, 24},
        // Clocks went from 00:00 to 01:00: the day starts at 01:00.
        {"America/Sao_Paulo", {4, 11, 2018}, 1541300400, 23},
        // Beyond 2038: seconds stay 64-bit.
        {"UTC", {1, 1, 2040}, 2208988800, 24},
    };
    for (const Case& c : cases) {
        // Each case sets its own zone for one iteration only.
        dvrTimeZone zone(c.zone);
        EXPECT_EQ(c.day.firstSecond(), c.first) << c.zone << " " << c.day.day << "." << c.day.month;
        // lastSecond is inclusive, hence the + 1: a 23-hour day spans 82800 seconds.
        EXPECT_EQ(c.day.lastSecond() - c.day.firstSecond() + 1, c.hours * 3600) << c.zone << " " << c.day.day;
        EXPECT_EQ(dvrCalendarDay::of(c.first), c.day) << c.zone;
        // The second before the first belongs to another day, so firstSecond is the earliest
        // second of its day.
        EXPECT_FALSE(dvrCalendarDay::of(c.first - 1) == c.day) << c.zone;
    }
}

TEST(dvrCalendarDayTest, MonthLengthsOfTheGregorianCalendar) {
    struct Case {
        int month, year, days;
    } cases[] = {{2, 2024, 29}, {2, 2023, 28}, {2, 1900, 28}, {2, 2000, 29}, {4, 2024, 30}, {12, 2024, 31}, {13, 2024, 0}};
    // 1900 is divisible by 100 but not by 400 and has no leap day; 2000 is divisible by 400 and
    // has one; month 13 gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(dvrCalendarDay::daysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    // next rolls over the month and the year, and stops at a leap day when the year has one.
    EXPECT_EQ((dvrCalendarDay{31, 12, 2024}.next()), (dvrCalendarDay{1, 1, 2025}));
    EXPECT_EQ((dvrCalendarDay{28, 2, 2024}.next()), (dvrCalendarDay{29, 2, 2024}));
}

} // namespace
