// RTSP cameras beside ffmpeg on the same stream: 1920 x 1080, 25 frames a second, H.264 at
// 8 Mbit/s (a key frame every 2 s, moving content), and the same in H.265, served over TCP by
// GStreamer's RTSP server in a child process (its work counts for neither side). In one run:
//   A  ffmpeg copying the stream (-c copy), the copy-only limit;
//   B  ffmpeg decoding it with two threads;
//   four cameras recording on motion (every frame to a counting sink) with "decode" every frame,
//   "framerate" 25 and "Half size"; with "framerate" 5; with key frames only.
// The figure is CPU seconds (user + system, from /proc) per camera, less the same time of the
// process without cameras, beside A and B; and the resident memory each camera adds.
//
// MIRDAL_BENCH_SECONDS shortens the 60 s of each measurement; MIRDAL_BENCH_DIR keeps the clips
// (default /tmp).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/dvrBenchCpu.h"
#include "bench/dvrBenchFrameSink.h"
#include "bench/dvrBenchSilentLog.h"
#include "cameras/rtsp/dvrCamera_rtsp.h"
#include "core/console/dvrCommand.h"
#include "devices/rtsp/dvrBoard_rtsp.h"
#include "tests/support/cameras/dvrRtspTestServer.h"
#include "tests/support/core/dvrShellCommand.h"

namespace {

constexpr int cameraCount = 4;

std::string benchDirectory() {
    const char* directory = std::getenv("MIRDAL_BENCH_DIR");
    return directory && *directory ? directory : "/tmp";
}

// A clip of 10 s made once, repeated into one long enough for the whole measurement.
std::string longClip(const std::string& codec, int seconds) {
    dvrRtspTestServer::Clip clip;
    clip.codec = codec;
    clip.width = 1920;
    clip.height = 1080;
    clip.seconds = 10;
    clip.rate = 25;
    clip.keyInterval = 50;
    clip.bitrate = "8M";
    std::string piece = dvrRtspTestServer::makeClip(clip, benchDirectory());
    if (piece.empty())
        return piece;
    const int repeats = (seconds + 20) / 10;
    std::string whole = piece + "-x" + std::to_string(repeats) + ".mkv";
    std::ifstream existing(whole);
    if (existing.good())
        return whole;
    auto [status, output] = runShellCommand("ffmpeg -nostdin -v error -y -stream_loop " + std::to_string(repeats - 1) +
                                            " -i '" + piece + "' -c copy '" + whole + "'");
    return status == 0 ? whole : std::string();
}

double residentMebibytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

struct Run {
    double cpuSeconds = 0;
    double residentPerCamera = 0;
    std::int64_t framesPerCamera = 0;
};

Run cameras(const std::string& url, int seconds, int framerate, int decode) {
    dvrBenchFrameSink sink;
    dvrBoard_rtsp board;
    std::vector<std::unique_ptr<dvrCamera_rtsp>> list;
    for (int n = 0; n < cameraCount; ++n) {
        auto camera = std::make_unique<dvrCamera_rtsp>(&board);
        camera->attach(n);
        std::string name = "Rtsp" + std::to_string(n);
        camera->setName(name);
        for (const std::string& line :
             {"url string " + url, std::string("transport int 1"), "framerate int " + std::to_string(framerate),
              "decode int " + std::to_string(decode), std::string("resolution int 1"),
              std::string("postframes int 100000")})
            camera->applySet(dvrCommand::parse("set camera " + name + " " + line));
        camera->init();
        list.push_back(std::move(camera));
    }
    Run run;
    const double residentBefore = residentMebibytes();
    run.cpuSeconds = dvrBenchCpu::whileRunning(
        list, seconds, [&] { run.residentPerCamera = (residentMebibytes() - residentBefore) / cameraCount; });
    run.framesPerCamera = sink.frames / cameraCount;
    return run;
}

double idleSeconds(int seconds) {
    const double before = dvrBenchCpu::ownSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return dvrBenchCpu::ownSeconds() - before;
}

double ffmpegSeconds(const std::string& url, int seconds, bool decode) {
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-v", "error", "-rtsp_transport", "tcp"};
    if (decode) {
        arguments.push_back("-threads");
        arguments.push_back("2");
    }
    for (const std::string& argument : {std::string("-i"), url, std::string("-t"), std::to_string(seconds)})
        arguments.push_back(argument);
    if (!decode) {
        arguments.push_back("-c");
        arguments.push_back("copy");
    }
    for (const char* argument : {"-f", "null", "-"})
        arguments.push_back(argument);
    return dvrBenchCpu::commandSeconds(arguments);
}

void BM_RtspCamerasBesideFfmpeg(benchmark::State& state, const char* codec) {
    dvrBenchSilentLog silent;
    const int seconds = dvrBenchCpu::measuredSeconds();
    const std::string clip = longClip(codec, seconds);
    if (clip.empty() || !dvrRtspTestServer::available()) {
        state.SkipWithError("no clip, ffmpeg or GStreamer RTSP server");
        return;
    }
    dvrRtspTestServer::Options options;
    options.clip.codec = codec;
    options.transport = "tcp";
    dvrRtspTestServer server(options);
    if (!server.start(clip)) {
        state.SkipWithError("the RTSP server did not start");
        return;
    }
    for (auto _ : state) {
        const double copyOnly = ffmpegSeconds(server.url(), seconds, false);
        const double fullDecode = ffmpegSeconds(server.url(), seconds, true);
        const double idle = idleSeconds(seconds);
        if (copyOnly <= 0 || fullDecode <= 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.counters["A_copy_cpu_s"] = copyOnly;
        state.counters["B_decode_cpu_s"] = fullDecode;
        state.counters["idle_cpu_s"] = idle;
        struct Setting {
            const char* name;
            int framerate;
            int decode;
        } settings[] = {{"every25", 25, 0}, {"every5", 5, 0}, {"keys", 25, 1}};
        for (const Setting& setting : settings) {
            Run run = cameras(server.url(), seconds, setting.framerate, setting.decode);
            const double perCamera = (run.cpuSeconds - idle) / cameraCount;
            const std::string name = setting.name;
            state.counters[name + "_cpu_s"] = perCamera;
            state.counters[name + "_per_B"] = perCamera / fullDecode;
            state.counters[name + "_per_A"] = perCamera / copyOnly;
            state.counters[name + "_rss_MiB"] = run.residentPerCamera;
            state.counters[name + "_frames"] = static_cast<double>(run.framesPerCamera);
        }
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_RtspCamerasBesideFfmpeg, h264, "h264")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_RtspCamerasBesideFfmpeg, h265, "h265")->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
