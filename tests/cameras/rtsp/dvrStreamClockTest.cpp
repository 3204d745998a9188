#include <gtest/gtest.h>

#include <optional>

#include "cameras/rtsp/dvrReconnectBackoff.h"
#include "cameras/rtsp/dvrStreamClock.h"

namespace {

constexpr std::int64_t wall = 1'700'000'000'000;

TEST(dvrStreamClock, FollowsStreamTimeAnchoredToTheWallClock) {
    struct Step {
        std::optional<std::int64_t> stream;
        std::int64_t wall;
        std::int64_t expected;
        bool restartFirst = false;
    } steps[] = {
        // The first frame anchors: stream time 90 000 ms is now.
        {90'000, wall, wall},
        // Arrival jitter does not move the times: 40 ms apart in the stream, 40 ms apart here.
        {90'040, wall + 75, wall + 40},
        {90'080, wall + 81, wall + 80},
        // A frame without a timestamp takes the wall time, but never goes back.
        {std::nullopt, wall + 70, wall + 80},
        // Drift of more than a second anchors anew.
        {90'120, wall + 1'500, wall + 1'500},
        {90'160, wall + 1'530, wall + 1'540},
        // A reconnection starts a new stream time; the next frame anchors again.
        {5'000, wall + 3'000, wall + 3'000, true},
        // A stream that steps back less than the drift limit still never gives an earlier time.
        {4'500, wall + 3'010, wall + 3'000},
        {4'560, wall + 3'020, wall + 3'000},
        {5'100, wall + 3'110, wall + 3'100},
    };
    dvrStreamClock clock;
    int index = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(index++);
        if (step.restartFirst)
            clock.restart();
        EXPECT_EQ(clock.timeOf(step.stream, step.wall), step.expected);
    }
}

TEST(dvrStreamClock, NeverGoesBackAcrossAReconnection) {
    dvrStreamClock clock;
    EXPECT_EQ(clock.timeOf(1'000, wall), wall);
    EXPECT_EQ(clock.timeOf(1'900, wall + 900), wall + 900);
    clock.restart();
    // The wall clock stepped back (NTP) at the reconnection: the times hold still instead.
    EXPECT_EQ(clock.timeOf(0, wall + 500), wall + 900);
    EXPECT_EQ(clock.timeOf(600, wall + 1'100), wall + 1'100);
}

TEST(dvrReconnectBackoff, DoublesToThirtySecondsAndStartsOverAfterAGoodMinute) {
    dvrReconnectBackoff backoff;
    std::int64_t expected[] = {1, 2, 4, 8, 16, 30, 30};
    for (std::int64_t seconds : expected)
        EXPECT_EQ(backoff.next().count(), seconds);
    backoff.streamed(std::chrono::seconds(59));
    EXPECT_EQ(backoff.next().count(), 30);
    backoff.streamed(std::chrono::seconds(60));
    EXPECT_EQ(backoff.next().count(), 1);
    EXPECT_EQ(backoff.next().count(), 2);
}

} // namespace
