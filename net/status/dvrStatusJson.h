#pragma once

#include <string>
#include <string_view>

#include "net/status/dvrRecorderStatus.h"

// The status as the snapshot server's /status.json gives it to anyone who asks: cameras whose
// access group is not 0 are left out (as their pictures are), and so are the drives' directories.
class dvrStatusJson {
public:
    static std::string write(const dvrRecorderStatus& status);
    // A JSON string with its quotes: quotes, backslashes and control characters escaped, bytes
    // that are not UTF-8 replaced.
    static std::string quoted(std::string_view text);
};
