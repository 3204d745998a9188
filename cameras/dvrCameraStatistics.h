#pragma once

#include <atomic>
#include <cstdint>

// What the camera panel and the status answers show about a camera's capture: written by the
// capture thread, read by the GUI, network and status threads. Each figure is one atomic value,
// counted with relaxed order where the event happens: no lock, no fence, and readers see each
// figure whole, if a frame late.
class dvrCameraStatistics {
public:
    float measuredFramerate() const { return measuredFramerate_.load(std::memory_order_relaxed); }
    std::int64_t framesGrabbed() const { return framesGrabbed_.load(std::memory_order_relaxed); }
    std::int64_t framesRecorded() const { return framesRecorded_.load(std::memory_order_relaxed); }
    // Frames given up because the recording queue stayed full.
    std::int64_t framesDropped() const { return framesDropped_.load(std::memory_order_relaxed); }
    // Waits and grabs that brought no picture.
    std::int64_t failedGrabs() const { return failedGrabs_.load(std::memory_order_relaxed); }
    // When the newest picture was grabbed, in milliseconds of the steady clock; 0 before the first.
    std::int64_t lastPictureMilliseconds() const { return lastPicture_.load(std::memory_order_relaxed); }
    int lastCompressedSize() const { return lastCompressedSize_.load(std::memory_order_relaxed); }
    int averageCompressedSize() const { return averageCompressedSize_.load(std::memory_order_relaxed); }
    int lastMotion() const { return lastMotion_.load(std::memory_order_relaxed); }
    // Recorded frames as a whole percentage of the grabbed ones; 0 before the first grab.
    int recordedPercent() const;

    void setMeasuredFramerate(float framesPerSecond);
    void countGrabbed(std::int64_t steadyMilliseconds) {
        bump(framesGrabbed_);
        lastPicture_.store(steadyMilliseconds, std::memory_order_relaxed);
    }
    void countRecorded() { bump(framesRecorded_); }
    void countDropped() { bump(framesDropped_); }
    void countFailedGrab() { bump(failedGrabs_); }
    // The average moves a twentieth of the way towards each new size.
    void addCompressedSize(int bytes);
    void setLastMotion(int amount) { lastMotion_.store(amount, std::memory_order_relaxed); }
    void clear();

private:
    static void bump(std::atomic<std::int64_t>& counter) { counter.fetch_add(1, std::memory_order_relaxed); }

    std::atomic<float> measuredFramerate_{0};
    std::atomic<std::int64_t> framesGrabbed_{0};
    std::atomic<std::int64_t> framesRecorded_{0};
    std::atomic<std::int64_t> framesDropped_{0};
    std::atomic<std::int64_t> failedGrabs_{0};
    std::atomic<std::int64_t> lastPicture_{0};
    std::atomic<int> lastCompressedSize_{0};
    std::atomic<int> averageCompressedSize_{0};
    std::atomic<int> lastMotion_{0};
};
