#pragma once

#include <string>
#include <vector>

// CPU time for benchmarks that set a program's work beside another program doing the same.
class dvrBenchCpu {
public:
    // User + system time of this process so far, from /proc.
    static double ownSeconds();
    // Runs the command (found on the PATH) to its end; its user + system time, -1 when it could
    // not run or did not end well.
    static double commandSeconds(std::vector<std::string> arguments);
    // MIRDAL_BENCH_SECONDS, or fallback when unset.
    static int measuredSeconds(int fallback = 60);
};
