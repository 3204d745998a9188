/*
 * Supplies the real clock: system_clock milliseconds since its epoch, wrapped as a
 * dvrPlaybackClock.
 */
#include "playback/dvrPlaybackClock.h"

#include <chrono>

dvrPlaybackClock dvrSystemPlaybackClock() {
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
}
