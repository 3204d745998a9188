/*
 * Maps a failure count to a wait: none, 2 s, 4 s, then longestWait.
 */
#include "core/users/dvrLoginBackoff.h"

std::chrono::seconds dvrLoginBackoff::waitAfter(int failures) {
    if (failures <= 0)
        return std::chrono::seconds(0);
    if (failures >= 3)
        return longestWait;
    return std::chrono::seconds(2 << (failures - 1));
}
