/*
 * Tests dvrRecordingWatchdog with an injected clock. due(enabled, minutes) turns true only after
 * more whole minutes than the delay since the last restart or stored frame. check() applies this
 * with the global settings and posts console commands.
 */
#include <gtest/gtest.h>

#include "storage/dvrRecordingWatchdog.h"

namespace {

TEST(dvrRecordingWatchdog, RestartsAfterMoreWholeMinutesThanTheDelay) {
    std::int64_t now = 1000000;
    dvrRecordingWatchdog watchdog([&] { return now; });
    struct Step {
        std::int64_t advance;
        bool enabled;
        bool due;
    } steps[] = {
        {5 * 60 + 59, true, false}, // 5 whole minutes: not more than 5
        {1, true, true},            // 6 whole minutes
        {60, true, false},          // counting starts again at the restart
        {6 * 60, true, true},
        {3600, false, false}, // off: never
    };
    // The clock advances cumulatively, and each step is judged with a delay of 5 minutes.
    for (const Step& step : steps) {
        now += step.advance;
        EXPECT_EQ(watchdog.due(step.enabled, 5), step.due) << now;
    }
}

TEST(dvrRecordingWatchdog, StoredFrameRenewsTheTime) {
    std::int64_t now = 0;
    dvrRecordingWatchdog watchdog([&] { return now; });
    now += 30 * 60;
    // Stored at 1800 s, so from then on the 30 minutes count from 1800, not from 0.
    watchdog.noteStored();
    now += 30 * 60 + 59;
    EXPECT_FALSE(watchdog.due(true, 30));
    now += 1;
    EXPECT_TRUE(watchdog.due(true, 30));
}

} // namespace

#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"

namespace {

// Creates the console and global settings singletons that check() reads, and destroys them at the
// end.
TEST(dvrRecordingWatchdog, PostsStopAndStartWithTheGlobalSettings) {
    dvrConsole* console = dvrConsole::create();
    dvrSettingSet* settings = dvrGlobalSettings::create();
    dvrGlobalSettings::applyDefaults();
    std::int64_t now = 0;
    dvrRecordingWatchdog watchdog([&] { return now; });
    now += 30 * 60 + 59; // the default delay of 30 minutes is not yet exceeded
    watchdog.check();
    EXPECT_EQ(console->queuedCount(), 0u);
    now += 1;
    watchdog.check();
    EXPECT_EQ(console->queuedCount(), 2u); // "stop", then "start"
    // Setting recordwd to 0 turns the watchdog off, so a whole further day posts nothing.
    settings->setInt("recordwd", 0);
    now += 24 * 3600;
    watchdog.check();
    EXPECT_EQ(console->queuedCount(), 2u);
    dvrGlobalSettings::destroy();
    dvrConsole::destroy();
}

} // namespace
