/*
 * Holds a millisecond count in an atomic that the test sets or advances, and hands it out as a
 * playback clock function that reads it.
 */
#pragma once

#include <atomic>
#include <cstdint>

#include "playback/dvrPlaybackClock.h"

// A wall clock that only the test moves.
class dvrTestClock {
public:
    explicit dvrTestClock(std::int64_t seconds) : milliseconds_(seconds * 1000) {}

    dvrPlaybackClock function() {
        // The lambda captures this, so the clock must outlive every function it handed out.
        return [this] { return milliseconds_.load(); };
    }
    void advance(std::int64_t milliseconds) { milliseconds_ += milliseconds; }
    void setSeconds(std::int64_t seconds) { milliseconds_ = seconds * 1000; }
    std::int64_t seconds() const { return milliseconds_.load() / 1000; }

private:
    std::atomic<std::int64_t> milliseconds_;
};
