#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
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
    // Starts the cameras, lets them run for the seconds, calls beforeStop, stops them: this
    // process's CPU seconds over it all.
    template <typename Cameras>
    static double whileRunning(Cameras& cameras, int seconds, const std::function<void()>& beforeStop = {}) {
        const double before = ownSeconds();
        for (auto& camera : cameras)
            camera->start();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        if (beforeStop)
            beforeStop();
        for (auto& camera : cameras)
            camera->stop();
        return ownSeconds() - before;
    }
    static void reportPerCamera(benchmark::State& state, double camerasSeconds, int cameras, double ffmpegSeconds,
                                std::int64_t frames);
};
