#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

// How late the refresh's ticks come, against the 20 ms they were asked for: collected tick by
// tick, summed up as p50, p99 and maximum over a period. Both ways to run (with and without
// windows) keep one, so their figures compare.
class dvrRefreshLateness {
public:
    struct Summary {
        int p50 = 0;
        int p99 = 0;
        int maximum = 0;
        std::size_t ticks = 0;
    };

    explicit dvrRefreshLateness(std::chrono::milliseconds interval) : interval_(interval) {}

    // The tick came at now; returns the time since the previous tick.
    std::chrono::milliseconds tick(std::chrono::steady_clock::time_point now);
    // The lateness of the ticks since the last summary (in milliseconds; collected only while
    // the log is verbose), then starts afresh.
    Summary takeSummary();
    // With verbose logging, once a minute: "<source> Refresh timer: late p50 …" for that minute.
    void reportEveryMinute(std::chrono::steady_clock::time_point now, const char* source);

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point previous_{};
    std::chrono::steady_clock::time_point lastReport_{};
    bool started_ = false;
    std::vector<int> lateness_;
};
