/*
 * Holds a Sony camera's pending CGI commands between the camera, which pushes them, and its
 * control thread, which takes them oldest first. One mutex guards the deque, and the condition
 * variable wakes a waiting take only when push appends.
 */
#include "cameras/sony/dvrSonyCommandQueue.h"

#include <algorithm>

bool dvrSonyCommandQueue::push(const std::string& command, const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A command equal to the newest entry is reported as accepted but not stored a second
        // time.
        if (!entries_.empty() && entries_.back().command == command)
            return true;
        if (!key.empty()) {
            auto same =
                std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
            if (same != entries_.end()) {
                // The replaced entry keeps its place, so the newer value is sent where the older
                // one would have been.
                same->command = command;
                return true;
            }
        }
        if (entries_.size() >= maximumEntries)
            return false;
        entries_.push_back({command, key});
    }
    // Notified after the guard is released. A dropped or replacing push adds no entry and wakes
    // nobody.
    added_.notify_all();
    return true;
}

std::optional<dvrSonyCommandQueue::Entry> dvrSonyCommandQueue::take(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> guard(lock_);
    if (!added_.wait_for(guard, wait, [this] { return !entries_.empty(); }))
        return std::nullopt;
    Entry first = std::move(entries_.front());
    entries_.pop_front();
    return first;
}

bool dvrSonyCommandQueue::empty() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.empty();
}

std::vector<dvrSonyCommandQueue::Entry> dvrSonyCommandQueue::entries() const {
    std::lock_guard<std::mutex> guard(lock_);
    return {entries_.begin(), entries_.end()};
}

void dvrSonyCommandQueue::clear() {
    std::lock_guard<std::mutex> guard(lock_);
    entries_.clear();
}
