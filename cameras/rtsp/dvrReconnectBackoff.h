#pragma once

#include <chrono>

// The pause before a stream camera tries again: 1 s, doubled after every failure up to 30 s, and
// back to 1 s once a connection streamed well for a minute.
class dvrReconnectBackoff {
public:
    static constexpr std::chrono::seconds first{1};
    static constexpr std::chrono::seconds longest{30};
    static constexpr std::chrono::seconds goodStreaming{60};

    // The pause to wait now; the next one is longer.
    std::chrono::seconds next();
    // A connection has streamed for that long without a break.
    void streamed(std::chrono::steady_clock::duration duration);

private:
    std::chrono::seconds pause_ = first;
};
