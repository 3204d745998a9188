#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

// CPU time for benchmarks that set a program's work beside another program doing the same.
class dvrBenchCpu {
public:
    // User + system time of this process so far, from /proc.
    static double ownSeconds();
    // User + system time so far of this process's threads of that name, from /proc.
    static double threadsSeconds(const std::string& name);
    // Runs the command (found on the PATH) to its end; its user + system time, -1 when it could
    // not run or did not end well.
    static double commandSeconds(std::vector<std::string> arguments);
    // MIRDAL_BENCH_SECONDS, or fallback when unset.
    static int measuredSeconds(int fallback = 60);
    // The counters of cameras measured beside ffmpeg: CPU seconds per camera, ffmpeg's, their
    // ratio and frames per camera.
    static void reportPerCamera(benchmark::State& state, double camerasSeconds, int cameras, double ffmpegSeconds,
                                std::int64_t frames);
};
