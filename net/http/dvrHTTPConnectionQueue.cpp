/*
 * A blocking first-in-first-out handoff of read requests to worker threads under one mutex. After
 * stop(), push refuses, and every pop returns nothing, even while requests are still queued.
 */
#include "net/http/dvrHTTPConnectionQueue.h"

bool dvrHTTPConnectionQueue::push(Request request) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (stopped_)
            return false;
        requests_.push_back(std::move(request));
    }
    // Notified after the lock is released, so the woken worker does not block on it at once.
    ready_.notify_one();
    return true;
}

std::optional<dvrHTTPConnectionQueue::Request> dvrHTTPConnectionQueue::pop() {
    std::unique_lock<std::mutex> guard(lock_);
    ready_.wait(guard, [this] { return stopped_ || !requests_.empty(); });
    if (stopped_)
        return std::nullopt;
    Request request = std::move(requests_.front());
    requests_.pop_front();
    return request;
}

void dvrHTTPConnectionQueue::stop() {
    std::deque<Request> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopped_ = true;
        // Queued requests are moved out under the lock and destroyed when the function returns,
        // with the lock no longer held.
        dropped.swap(requests_);
    }
    ready_.notify_all();
}
