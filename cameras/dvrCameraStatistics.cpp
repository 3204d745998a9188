/*
 * Computes the derived capture figures on top of the atomic counters: a recorded percentage, a
 * framerate with bad readings set to 0, and a running average of compressed sizes.
 */
#include "cameras/dvrCameraStatistics.h"

#include <cmath>

int dvrCameraStatistics::recordedPercent() const {
    std::int64_t grabbed = framesGrabbed();
    if (grabbed <= 0)
        return 0;
    // Integer division in 64 bits: 30 recorded of 40 grabbed gives 3000 / 40 = 75.
    return static_cast<int>(framesRecorded() * 100 / grabbed);
}

void dvrCameraStatistics::setMeasuredFramerate(float framesPerSecond) {
    // NaN, infinities, zero and negative rates are all stored as 0.
    measuredFramerate_.store(std::isfinite(framesPerSecond) && framesPerSecond > 0 ? framesPerSecond : 0.0f,
                             std::memory_order_relaxed);
}

void dvrCameraStatistics::addCompressedSize(int bytes) {
    if (bytes < 0)
        bytes = 0;
    lastCompressedSize_.store(bytes, std::memory_order_relaxed);
    // 64-bit arithmetic: 19 times a large average must not overflow.
    std::int64_t average = averageCompressedSize();
    // With an average of 1000 and a new size of 3000: (3000 + 19000) / 20 = 1100.
    averageCompressedSize_.store(static_cast<int>((bytes + 19 * average) / 20), std::memory_order_relaxed);
}

// Each figure is cleared on its own, so a reader during clear may see some figures reset and
// others not.
void dvrCameraStatistics::clear() {
    for (auto* counter : {&framesGrabbed_, &framesRecorded_, &framesDropped_, &failedGrabs_, &lastPicture_})
        counter->store(0, std::memory_order_relaxed);
    measuredFramerate_.store(0, std::memory_order_relaxed);
    lastCompressedSize_.store(0, std::memory_order_relaxed);
    averageCompressedSize_.store(0, std::memory_order_relaxed);
    lastMotion_.store(0, std::memory_order_relaxed);
}
