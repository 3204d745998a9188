#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

// How late the refresh timer's ticks come, against the 20 ms they were asked for: collected tick
// by tick, summed up as p50, p99 and maximum over a period.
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
    // The lateness of the ticks since the last summary (in milliseconds), then starts afresh.
    Summary takeSummary();
    std::size_t pendingTicks() const { return lateness_.size(); }

private:
    std::chrono::milliseconds interval_;
    std::chrono::steady_clock::time_point previous_{};
    bool started_ = false;
    std::vector<int> lateness_;
};
