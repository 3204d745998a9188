#pragma once

#include <string>
#include <string_view>

#include "net/status/dvrRecorderStatus.h"

// The status in the Prometheus text exposition format, as the snapshot server's /metrics gives
// it to anyone who asks: every family with its help and type lines, counters ending in
// "_total", cameras labelled with their name and board; cameras whose access group is not 0 are
// left out.
class dvrStatusMetrics {
public:
    static constexpr const char* contentType = "text/plain; version=0.0.4; charset=utf-8";

    static std::string write(const dvrRecorderStatus& status);
    // A label value as the format wants it between its quotes: backslash, quote and line feed
    // escaped, bytes that are not UTF-8 replaced.
    static std::string labelValue(std::string_view text);
};
