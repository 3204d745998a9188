#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "devices/dvrFrameBuffer.h"
#include "devices/vivotek/dvrMpeg4StreamReader.h"
#include "devices/vivotek/dvrVivotekParameters.h"

// One input of the video server: a thread of its own connects, reads and decodes the stream and
// keeps the newest picture; when the stream ends or fails it tries again after a pause that
// starts at one second and doubles up to ten. start returns at once; stop interrupts whatever the
// thread waits for and returns when it has ended.
class dvrVivotekConnection {
public:
    enum class State { idle, connecting, streaming, waiting };
    static constexpr std::chrono::milliseconds firstRetryPause{1000};
    static constexpr std::chrono::milliseconds longestRetryPause{10000};

    explicit dvrVivotekConnection(int input);
    ~dvrVivotekConnection();
    dvrVivotekConnection(const dvrVivotekConnection&) = delete;
    dvrVivotekConnection& operator=(const dvrVivotekConnection&) = delete;

    // Stops a running thread, then starts one for the target.
    void start(const dvrVivotekParameters::Target& target);
    void stop();
    // Asks the thread to end without waiting for it; stop then waits.
    void requestStop();
    bool isRunning() const { return thread_.joinable(); }
    State state() const { return state_; }

    // Waits until a picture newer than the last one taken is there, at most the timeout; a stop
    // ends the wait.
    bool waitForPicture(std::chrono::milliseconds timeout);
    // Copies the newest picture into a 352 x 288 UYVY buffer; false when there is none newer
    // than the last one taken or the buffer does not fit.
    bool takePicture(const dvrFrameBuffer& buffer);
    std::int64_t picturesDecoded() const { return picturesDecoded_; }
    std::int64_t connectAttempts() const { return connectAttempts_; }

private:
    void run(std::stop_token stop, dvrVivotekParameters::Target target);
    // Reads pictures until the stream ends; true when at least one arrived.
    bool stream(std::stop_token& stop, const dvrVivotekParameters::Target& target);
    void reportFailure(const dvrVivotekParameters::Target& target, const std::string& reason);
    bool pause(std::stop_token& stop, std::chrono::milliseconds duration);

    const int input_;
    dvrMpeg4StreamReader reader_;
    std::jthread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<State> state_{State::idle};
    std::atomic<std::int64_t> picturesDecoded_{0};
    std::atomic<std::int64_t> connectAttempts_{0};

    std::mutex pictureLock_;
    std::condition_variable_any pictureArrived_;
    std::vector<std::uint8_t> picture_;
    bool pictureNew_ = false;

    // Thread-owned: failed attempts in the current outage, the pause before the next one.
    std::int64_t failedAttempts_ = 0;
    std::chrono::milliseconds retryPause_ = firstRetryPause;
};
