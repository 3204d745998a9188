/*
 * Supplies std::time as the storage clock, in whole seconds.
 */
#include "storage/dvrStorageClock.h"

#include <ctime>

dvrStorageClock dvrSystemClock() {
    return [] { return static_cast<std::int64_t>(std::time(nullptr)); };
}
