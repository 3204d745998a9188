#pragma once

#include <cstdint>
#include <functional>

// Wall-clock milliseconds since 1970-01-01 UTC; tests put in a clock they move themselves.
using dvrPlaybackClock = std::function<std::int64_t()>;

dvrPlaybackClock dvrSystemPlaybackClock();
