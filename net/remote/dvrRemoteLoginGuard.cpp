/*
 * Keeps the recent failed login times of each peer in failures_, under lock_. recentFailures drops
 * times older than window. makeRoom bounds the number of peers before a new one is added.
 * isRefused counts the times that remain, and recordFailure adds one and returns the doubling
 * wait.
 */
#include "net/remote/dvrRemoteLoginGuard.h"

#include <algorithm>

std::deque<dvrRemoteLoginGuard::Clock::time_point>& dvrRemoteLoginGuard::recentFailures(const std::string& peer,
                                                                                         Clock::time_point now) {
    auto& times = failures_[peer];
    while (!times.empty() && now - times.front() >= window)
        times.pop_front();
    return times;
}

void dvrRemoteLoginGuard::makeRoom(Clock::time_point now) {
    if (failures_.size() < maximumPeers)
        return;
    for (auto it = failures_.begin(); it != failures_.end();) {
        if (it->second.empty() || now - it->second.back() >= window)
            it = failures_.erase(it);
        else
            ++it;
    }
    // Still full: forget the peer whose last failure is oldest.
    if (failures_.size() >= maximumPeers) {
        auto oldest = std::min_element(failures_.begin(), failures_.end(),
                                       [](const auto& a, const auto& b) { return a.second.back() < b.second.back(); });
        failures_.erase(oldest);
    }
}

bool dvrRemoteLoginGuard::isRefused(const std::string& peer, Clock::time_point now) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = failures_.find(peer);
    // An unknown peer is not refused, and it is not added to the map, which the operator[] in
    // recentFailures would do.
    if (found == failures_.end())
        return false;
    return static_cast<int>(recentFailures(peer, now).size()) >= failuresBeforeRefusal;
}

std::chrono::milliseconds dvrRemoteLoginGuard::recordFailure(const std::string& peer, Clock::time_point now) {
    std::lock_guard<std::mutex> guard(lock_);
    if (failures_.find(peer) == failures_.end())
        makeRoom(now);
    auto& times = recentFailures(peer, now);
    // Capped at failuresBeforeRefusal times, so a refused peer's list stops growing while it keeps
    // failing.
    if (static_cast<int>(times.size()) < failuresBeforeRefusal)
        times.push_back(now);
    // shift is the count minus one, at most 3. With the default delays, the first failure waits
    // 1000 ms, the second 2000, the third 4000, and the fourth or later 8000, the cap.
    const int shift = std::min<int>(static_cast<int>(times.size()) - 1, 3);
    return std::min(delays_.first * (1 << shift), delays_.longest);
}
