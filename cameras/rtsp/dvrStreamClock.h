#pragma once

#include <cstdint>
#include <optional>

// Capture times of a stream camera's frames: the stream's own timestamps, anchored to the wall
// clock at the first frame after each (re)connection and anchored again when they drift more than
// driftLimit from it. The times a camera gives never decrease, across reconnections too.
class dvrStreamClock {
public:
    static constexpr std::int64_t driftLimitMilliseconds = 1000;

    // The next frame anchors the stream time anew.
    void restart() { anchored_ = false; }
    // Milliseconds since 1970 for a frame with that stream time (none: the wall time), received
    // at wallMilliseconds.
    std::int64_t timeOf(std::optional<std::int64_t> streamMilliseconds, std::int64_t wallMilliseconds);
    // Anchorings since construction, the first of each connection included.
    int anchorings() const { return anchorings_; }

private:
    bool anchored_ = false;
    std::int64_t offset_ = 0;
    std::optional<std::int64_t> last_;
    int anchorings_ = 0;
};
