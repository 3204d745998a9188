/*
 * Turns stream timestamps into wall-clock capture times by keeping an offset that is reset at each
 * anchoring, and clamps the results so they never fall.
 */
#include "cameras/rtsp/dvrStreamClock.h"

#include <algorithm>

std::int64_t dvrStreamClock::timeOf(std::optional<std::int64_t> streamMilliseconds, std::int64_t wallMilliseconds) {
    std::int64_t time = wallMilliseconds;
    if (streamMilliseconds) {
        std::int64_t anchoredTime = *streamMilliseconds + offset_;
        // With offset_ 1000, a stream time of 5000 at wall time 5400 gives 6000; at wall time 7500
        // it is 1500 off, so it re-anchors and gives 7500.
        if (!anchored_ || anchoredTime > wallMilliseconds + driftLimitMilliseconds ||
            anchoredTime < wallMilliseconds - driftLimitMilliseconds) {
            offset_ = wallMilliseconds - *streamMilliseconds;
            anchored_ = true;
            ++anchorings_;
        } else {
            time = anchoredTime;
        }
    }
    if (last_)
        time = std::max(time, *last_);
    last_ = time;
    return time;
}
