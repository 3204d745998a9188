#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The commands waiting for a Sony camera's control thread. A command equal to the last queued one
// is dropped; a command whose non-empty key is already queued replaces that entry's command in its
// place; anything else is appended. Bounded: beyond maximumEntries new commands are refused.
class dvrSonyCommandQueue {
public:
    static constexpr std::size_t maximumEntries = 64;

    struct Entry {
        std::string command;
        std::string key;
        bool operator==(const Entry&) const = default;
    };

    // False when the queue is full.
    bool push(const std::string& command, const std::string& key);
    // The first entry, waiting at most wait for one.
    std::optional<Entry> take(std::chrono::milliseconds wait);
    bool empty() const;
    std::vector<Entry> entries() const;
    void clear();

private:
    mutable std::mutex lock_;
    std::condition_variable added_;
    std::deque<Entry> entries_;
};
