#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

// The thread of one of a stream camera's workers: its pauses end at once when it is asked to stop,
// and stop() cuts a network wait short through the worker's own interrupt before it joins.
class dvrStreamWorker {
public:
    dvrStreamWorker() = default;
    ~dvrStreamWorker() { stop({}); }
    dvrStreamWorker(const dvrStreamWorker&) = delete;
    dvrStreamWorker& operator=(const dvrStreamWorker&) = delete;

    void start(std::function<void(std::stop_token)> body);
    void stop(const std::function<void()>& interrupt);
    // False when asked to stop.
    bool pause(std::stop_token& stop, std::chrono::milliseconds duration);

private:
    std::mutex wakeLock_;
    std::condition_variable_any wake_;
    std::jthread thread_;
};
