/*
 * Feeds dvrRefreshLateness a scripted run of tick times against a 20 ms period and checks the
 * lateness percentiles it summarises.
 */
#include <gtest/gtest.h>

#include "core/application/dvrRefreshLateness.h"
#include "core/log/dvrLog.h"

namespace {

TEST(RefreshLateness, PercentilesOfHowLateTicksCame) {
    using namespace std::chrono;
    dvrLog::setVerbose(true);
    dvrRefreshLateness lateness(milliseconds(20));
    auto now = steady_clock::time_point{} + seconds(1);
    lateness.tick(now);
    // 98 ticks on time, one 5 ms late, one 40 ms late; early ticks count as on time.
    for (int i = 0; i < 97; ++i)
        lateness.tick(now += milliseconds(20));
    lateness.tick(now += milliseconds(15));
    lateness.tick(now += milliseconds(25));
    // The first tick only sets the starting point, so 101 calls give 100 intervals; sorted
    // lateness is 98 zeros, 5 and 40, giving p50 0, p99 5 and a maximum of 40, while tick itself
    // returns the whole 60 ms gap.
    EXPECT_EQ(lateness.tick(now += milliseconds(60)), milliseconds(60));
    dvrRefreshLateness::Summary summary = lateness.takeSummary();
    EXPECT_EQ(summary.ticks, 100u);
    EXPECT_EQ(summary.p50, 0);
    EXPECT_EQ(summary.p99, 5);
    EXPECT_EQ(summary.maximum, 40);
    // Taking a summary empties the counts, so a second one sees no ticks.
    EXPECT_EQ(lateness.takeSummary().ticks, 0u);
}

} // namespace
