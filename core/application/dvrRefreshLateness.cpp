/*
 * Measures each refresh tick against the expected interval and keeps lateness samples, clamped at
 * zero, only while verbose logging is on. takeSummary turns the samples into nearest-rank
 * percentiles, and reportEveryMinute logs them once a minute.
 */
#include "core/application/dvrRefreshLateness.h"

#include <algorithm>

#include "core/log/dvrLog.h"

std::chrono::milliseconds dvrRefreshLateness::tick(std::chrono::steady_clock::time_point now) {
    // The first tick has no predecessor, so it returns exactly the interval and records nothing.
    if (!started_) {
        started_ = true;
        previous_ = now;
        return interval_;
    }
    auto since = std::chrono::duration_cast<std::chrono::milliseconds>(now - previous_);
    previous_ = now;
    // Kept only for the verbose minute report (3,000 entries a minute); bounded all the same.
    if (dvrLog::isVerbose() && lateness_.size() < 100'000)
        lateness_.push_back(static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, (since - interval_).count())));
    return since;
}

dvrRefreshLateness::Summary dvrRefreshLateness::takeSummary() {
    Summary summary;
    summary.ticks = lateness_.size();
    if (lateness_.empty())
        return summary;
    // Sorting in place is fine because the samples are cleared afterwards anyway.
    std::sort(lateness_.begin(), lateness_.end());
    auto at = [this](double fraction) {
        // Rounds to the nearest rank: with 11 samples, p50 picks index 5, and p99 picks 9.9 + 0.5,
        // cut to index 10.
        std::size_t index = static_cast<std::size_t>(fraction * static_cast<double>(lateness_.size() - 1) + 0.5);
        return lateness_[std::min(index, lateness_.size() - 1)];
    };
    summary.p50 = at(0.50);
    summary.p99 = at(0.99);
    summary.maximum = lateness_.back();
    lateness_.clear();
    return summary;
}

void dvrRefreshLateness::reportEveryMinute(std::chrono::steady_clock::time_point now, const char* source) {
    if (!dvrLog::isVerbose())
        return;
    // The first verbose call only starts the minute; the first report comes one minute later.
    if (lastReport_ == std::chrono::steady_clock::time_point{})
        lastReport_ = now;
    if (now - lastReport_ < std::chrono::minutes(1))
        return;
    lastReport_ = now;
    Summary summary = takeSummary();
    logVerbose("%s Refresh timer: late p50 %d ms, p99 %d ms, max %d ms\n", source, summary.p50, summary.p99,
               summary.maximum);
}
