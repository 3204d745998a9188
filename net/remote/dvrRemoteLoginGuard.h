#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

// Failed remote logins per peer address: each failure makes the peer wait longer for its reply
// (1, 2, 4, then 8 seconds), and a peer with too many failures in the window is refused outright
// until its oldest failure leaves the window. Shared by all connections of one server.
class dvrRemoteLoginGuard {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int failuresBeforeRefusal = 10;
    static constexpr std::chrono::minutes window{10};
    // The first failure's wait; each further one doubles it up to the longest.
    struct Delays {
        std::chrono::milliseconds first{1000};
        std::chrono::milliseconds longest{8000};
    };
    // Peers remembered at once; beyond it those without a failure in the window are forgotten
    // first.
    static constexpr std::size_t maximumPeers = 4096;

    // Tests shorten the waits; set before the guard is used.
    void setDelays(Delays delays) { delays_ = delays; }
    // What a refused peer waits for its reply.
    std::chrono::milliseconds longestWait() const { return delays_.longest; }

    // Whether the peer's logins are refused now.
    bool isRefused(const std::string& peer, Clock::time_point now);
    // Counts a failure; gives how long the peer waits for its reply.
    std::chrono::milliseconds recordFailure(const std::string& peer, Clock::time_point now);

private:
    // Drops the peer's failures that have left the window; called with lock_ held.
    std::deque<Clock::time_point>& recentFailures(const std::string& peer, Clock::time_point now);
    void makeRoom(Clock::time_point now);

    Delays delays_;
    std::mutex lock_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> failures_;
};
