/*
 * Keeps one pause that next returns and then doubles up to longest, and that streamed sets back to
 * first.
 */
#include "cameras/rtsp/dvrReconnectBackoff.h"

#include <algorithm>

std::chrono::seconds dvrReconnectBackoff::next() {
    std::chrono::seconds now = pause_;
    // The sequence runs 1, 2, 4, 8, 16, then 30 s, since 32 is capped.
    pause_ = std::min(pause_ * 2, longest);
    return now;
}

void dvrReconnectBackoff::streamed(std::chrono::steady_clock::duration duration) {
    if (duration >= goodStreaming)
        pause_ = first;
}
