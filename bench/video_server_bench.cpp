// The video server's cameras beside ffmpeg doing the same work: read a live MPEG-4 stream over
// HTTP (640 x 480, 10 frames a second), decode it, scale it to 352 x 288 and encode it as MPEG-4
// again. Both sides read from their own ffmpeg peer for the same time; the figure is the CPU time
// (user + system, from /proc and the child's resource usage) each spends, per camera. The camera
// also detects motion on every picture and hands every frame to a recording sink.
//
// MIRDAL_BENCH_SECONDS shortens the 60 s of each side.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "cameras/capture/dvrFrameSink.h"
#include "cameras/vivotek/dvrCamera_mpeg4_vivotek.h"
#include "core/console/dvrCommand.h"
#include "core/log/dvrLog.h"
#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"
#include "tests/support/devices/dvrFfmpegStreamPeer.h"

extern char** environ;

namespace {

class QuietLog : public dvrLogTarget {
public:
    QuietLog() { dvrLog::setTarget(this); }
    ~QuietLog() override { dvrLog::setTarget(nullptr); }
    void write(dvrLogSeverity, const std::string&) override {}
};

// Takes every frame, as a recording storage with room would.
class CountingSink : public dvrFrameSink {
public:
    CountingSink() { install(this); }
    ~CountingSink() override { remove(this); }
    bool addFrame(const dvrFrameRecord&, const std::uint8_t*, std::size_t) override {
        ++frames;
        return true;
    }
    std::atomic<std::int64_t> frames{0};
};

int measuredSeconds() {
    const char* text = std::getenv("MIRDAL_BENCH_SECONDS");
    int seconds = text ? std::atoi(text) : 0;
    return seconds > 0 ? seconds : 60;
}

// User + system time of this process so far.
double ownCpuSeconds() {
    std::ifstream stat("/proc/self/stat");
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
    return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The camera side: one board input per camera, each on its own peer.
double cameraCpuSeconds(int cameras, int seconds, std::int64_t& frames) {
    std::vector<std::unique_ptr<dvrFfmpegStreamPeer>> peers;
    for (int n = 0; n < cameras; ++n) {
        peers.push_back(std::make_unique<dvrFfmpegStreamPeer>());
        if (!peers.back()->start())
            return -1;
    }
    CountingSink sink;
    dvrBoard_mpeg4_vivotek board;
    board.start();
    std::vector<std::unique_ptr<dvrCamera_mpeg4_vivotek>> list;
    for (int n = 0; n < cameras; ++n) {
        auto camera = std::make_unique<dvrCamera_mpeg4_vivotek>(&board);
        camera->attach(n);
        std::string name = "Bench" + std::to_string(n);
        camera->setName(name);
        for (const std::string& line : {"host string " + peers[n]->url(), std::string("framerate int 25")})
            camera->applySet(dvrCommand::parse("set camera " + name + " " + line));
        camera->init();
        list.push_back(std::move(camera));
    }
    double before = ownCpuSeconds();
    for (auto& camera : list)
        camera->start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    for (auto& camera : list)
        camera->stop();
    double used = ownCpuSeconds() - before;
    frames = sink.frames;
    return used;
}

// The reference: ffmpeg -i URL -vf scale=352:288 -c:v mpeg4 -f null - for the same time.
double ffmpegCpuSeconds(int seconds) {
    dvrFfmpegStreamPeer peer;
    if (!peer.start())
        return -1;
    std::vector<std::string> arguments = {
        "ffmpeg", "-nostdin",      "-v",   "error", "-i", peer.url(), "-t", std::to_string(seconds),
        "-vf",    "scale=352:288", "-c:v", "mpeg4", "-f", "null",     "-"};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
}

void BM_VideoServerCameraBesideFfmpeg(benchmark::State& state) {
    if (!dvrFfmpegStreamPeer::available()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    QuietLog quiet;
    const int cameras = static_cast<int>(state.range(0));
    const int seconds = measuredSeconds();
    for (auto _ : state) {
        std::int64_t frames = 0;
        double camera = cameraCpuSeconds(cameras, seconds, frames);
        double reference = ffmpegCpuSeconds(seconds);
        if (camera < 0 || reference <= 0) {
            state.SkipWithError("a peer or ffmpeg failed");
            return;
        }
        state.counters["camera_cpu_s"] = camera / cameras;
        state.counters["ffmpeg_cpu_s"] = reference;
        state.counters["ratio"] = camera / cameras / reference;
        state.counters["frames_per_camera"] = static_cast<double>(frames) / cameras;
    }
}

} // namespace

BENCHMARK(BM_VideoServerCameraBesideFfmpeg)
    ->ArgName("cameras")
    ->Arg(1)
    ->Arg(4)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
