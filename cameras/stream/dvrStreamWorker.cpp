/*
 * Runs one body on a jthread; stop requests a stop, runs the interrupt, wakes any pause and joins,
 * and pause sleeps until the duration passes or a stop is requested.
 */
#include "cameras/stream/dvrStreamWorker.h"

void dvrStreamWorker::start(std::function<void(std::stop_token)> body) {
    if (!thread_.joinable())
        thread_ = std::jthread(std::move(body));
}

void dvrStreamWorker::stop(const std::function<void()>& interrupt) {
    if (!thread_.joinable())
        return;
    thread_.request_stop();
    if (interrupt)
        interrupt();
    { std::lock_guard<std::mutex> guard(wakeLock_); }
    wake_.notify_all();
    thread_.join();
    thread_ = std::jthread();
}

bool dvrStreamWorker::pause(std::stop_token& stop, std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> guard(wakeLock_);
    wake_.wait_for(guard, stop, duration, [] { return false; });
    return !stop.stop_requested();
}
