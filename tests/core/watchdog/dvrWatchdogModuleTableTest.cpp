/*
 * Checks the watchdog module table. Entries hold an id, a time-out, a name and the time of the
 * last report. reportAlive restarts the silence of a known id. lastFailed(now) gives the name of
 * the last entry, in table order, whose silence has reached its time-out, or nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/watchdog/dvrWatchdogModuleTable.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Table = dvrWatchdogModuleTable;

// A silence equal to the time-out already fails, and one millisecond less does not. The rule also
// holds for time-outs of three and thirty days.
TEST(dvrWatchdogModuleTableTest, SilenceFailsOnceItReachesTheTimeOut) {
    const struct {
        seconds timeOut;
        milliseconds silence;
        bool failed;
    } cases[] = {
        {seconds(200), milliseconds(199999), false},
        {seconds(200), milliseconds(200000), true},
        {seconds(3 * 86400), seconds(3 * 86400 - 1), false},
        {seconds(30 * 86400), seconds(30 * 86400), true},
    };
    for (const auto& c : cases) {
        Table table;
        // The module is added at 5000 ms, so the silence is counted from then and lastFailed is
        // asked at 5000 ms plus the silence.
        table.add(1, c.timeOut, "camera", milliseconds(5000));
        EXPECT_EQ(table.lastFailed(milliseconds(5000) + c.silence).has_value(), c.failed)
            << c.timeOut.count() << " s after " << c.silence.count() << " ms";
    }
}

TEST(dvrWatchdogModuleTableTest, AReportStartsTheSilenceAgainAndUnknownReportsAreIgnored) {
    Table table;
    table.add(7, seconds(200), "camera", milliseconds(0));
    // Id 8 was never added, so this report is dropped and adds no entry, which the size check
    // below confirms.
    table.reportAlive(8, seconds(150));
    table.reportAlive(7, seconds(150));
    // The report at 150 s restarts the silence, so the 200 s time-out runs out at 350 s: 349 s is
    // still fine and 350 s fails.
    EXPECT_FALSE(table.lastFailed(seconds(349)));
    EXPECT_EQ(table.lastFailed(seconds(350)), "camera");
    EXPECT_EQ(table.size(), 1u);
}

TEST(dvrWatchdogModuleTableTest, TheLastFailedModuleInTableOrderIsNamed) {
    Table table;
    table.add(1, seconds(10), "first", seconds(0));
    table.add(2, seconds(10), "alive", seconds(0));
    table.add(3, seconds(10), "third", seconds(0));
    // At 20 s, "first" and "third" have been silent for 20 s against a 10 s time-out, and "alive"
    // only for 5 s. The later failing entry, "third", is named, and "first" is named once "third"
    // is removed.
    table.reportAlive(2, seconds(15));
    EXPECT_EQ(table.lastFailed(seconds(20)), "third");
    EXPECT_TRUE(table.remove(3));
    EXPECT_EQ(table.lastFailed(seconds(20)), "first");
}

TEST(dvrWatchdogModuleTableTest, UnregisterRemovesOnlyTheFirstEntryOfAModule) {
    Table table;
    // The same id may be added twice. remove drops the first-added entry only and reports false
    // for an id it does not hold.
    table.add(4, seconds(10), "older", seconds(0));
    table.add(4, seconds(100), "newer", seconds(0));
    EXPECT_TRUE(table.remove(4));
    EXPECT_FALSE(table.remove(5));
    EXPECT_FALSE(table.lastFailed(seconds(50))) << "the entry with the short time-out is gone";
    EXPECT_EQ(table.lastFailed(seconds(100)), "newer");
}

// A zero time-out makes the entry fail at once, so lastFailed returns the stored name. A
// multi-byte character that would cross the 63-byte limit is left out whole rather than cut.
TEST(dvrWatchdogModuleTableTest, NamesAreCutTo63BytesWithoutSplittingACharacter) {
    const struct {
        std::string name;
        std::string kept;
    } cases[] = {
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(100, 'b'), std::string(63, 'b')},
        // 62 bytes, then a two-byte character that would straddle the limit.
        {std::string(62, 'c') + "\xC3\xA9" + "d", std::string(62, 'c')},
    };
    for (const auto& c : cases) {
        Table table;
        table.add(1, seconds(0), c.name, seconds(0));
        EXPECT_EQ(table.lastFailed(seconds(0)), c.kept);
    }
}

} // namespace
