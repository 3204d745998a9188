#pragma once

#include <string>

#include "net/status/dvrRecorderStatus.h"

// The console's "status": a short table of the boards, the cameras (every one, whatever its
// access group: the operator at the terminal sees all), the storage and the uptime.
class dvrStatusTable {
public:
    // Lines without a final newline.
    static std::string write(const dvrRecorderStatus& status);
    // "2024-05-01 13:45:07" in local time; "-" for none (a negative time).
    static std::string localTime(std::int64_t seconds);
    // "3 d 04:05:06", or "04:05:06" below a day.
    static std::string duration(double seconds);
};
