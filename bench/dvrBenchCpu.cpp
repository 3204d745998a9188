/*
 * Measures CPU time for benchmarks. It reads /proc stat files for the whole process or for the
 * threads with a given name, and uses rusage for a spawned command. The results become per-camera
 * counters against a reference time. The run length can be set through MIRDAL_BENCH_SECONDS.
 */
#include "bench/dvrBenchCpu.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace {

// User + system time in a /proc stat file (a process's or a thread's).
double statSeconds(const std::string& path) {
    std::ifstream stat(path);
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends at the last ')'.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double user = 0, system = 0;
    for (int number = 3; fields >> field; ++number) {
        if (number == 14)
            user = std::atof(field.c_str());
        if (number == 15) {
            system = std::atof(field.c_str());
            break;
        }
    }
    // Fields 14 and 15 are user and system time in clock ticks. For example, 250 user and 50
    // system ticks at 100 ticks per second give 3 s.
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

} // namespace

double dvrBenchCpu::ownSeconds() { return statSeconds("/proc/self/stat"); }

double dvrBenchCpu::threadsSeconds(const std::string& name) {
    double seconds = 0;
    // Adds every thread whose comm equals name exactly. The kernel keeps at most 15 characters of
    // a thread name, so a longer name never matches.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            seconds += statSeconds((task.path() / "stat").string());
    }
    return seconds;
}

double dvrBenchCpu::commandSeconds(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // argv points into the by-value copy of arguments, which is not resized afterwards, so the
    // pointers stay valid.
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // Returns -1 for no arguments, a spawn or wait failure, death by signal or a non-zero exit.
    // Otherwise it returns the child's user plus system time.
    if (arguments.empty() || posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

int dvrBenchCpu::measuredSeconds(int fallback) {
    const char* text = std::getenv("MIRDAL_BENCH_SECONDS");
    // An unset, non-numeric, zero or negative value gives fallback, while atoi reads "30x" as 30.
    int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : fallback;
}

void dvrBenchCpu::reportPerCamera(benchmark::State& state, double camerasSeconds, int cameras, double ffmpegSeconds,
                                  std::int64_t frames) {
    // Divides by cameras and by ffmpegSeconds, so both must be non-zero. For example, 12 s for 4
    // cameras against 1.5 s gives 3 s per camera and a ratio of 2.
    state.counters["camera_cpu_s"] = camerasSeconds / cameras;
    state.counters["ffmpeg_cpu_s"] = ffmpegSeconds;
    state.counters["ratio"] = camerasSeconds / cameras / ffmpegSeconds;
    state.counters["frames_per_camera"] = static_cast<double>(frames) / cameras;
}
