// The video server's cameras beside ffmpeg doing the same work: read a live MPEG-4 stream over
// HTTP (640 x 480, 10 frames a second), decode it, scale it to 352 x 288 and encode it as MPEG-4
// again. Both sides read from their own ffmpeg peer for the same time; the figure is the CPU time
// (user + system, from /proc and the child's resource usage) each spends, per camera. The camera
// also detects motion on every picture and hands every frame to a recording sink.
//
// MIRDAL_BENCH_SECONDS shortens the 60 s of each side.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/dvrBenchCpu.h"
#include "bench/dvrBenchFrameSink.h"
#include "bench/dvrBenchSilentLog.h"
#include "cameras/vivotek/dvrCamera_mpeg4_vivotek.h"
#include "core/console/dvrCommand.h"
#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"
#include "tests/support/devices/dvrFfmpegStreamPeer.h"

namespace {

// The camera side: one board input per camera, each on its own peer.
double cameraCpuSeconds(int cameras, int seconds, std::int64_t& frames) {
    std::vector<std::unique_ptr<dvrFfmpegStreamPeer>> peers;
    for (int n = 0; n < cameras; ++n) {
        peers.push_back(std::make_unique<dvrFfmpegStreamPeer>());
        if (!peers.back()->start())
            return -1;
    }
    dvrBenchFrameSink sink;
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
    double used = dvrBenchCpu::whileRunning(list, seconds);
    frames = sink.frames;
    return used;
}

// The reference: ffmpeg -i URL -vf scale=352:288 -c:v mpeg4 -f null - for the same time.
double ffmpegCpuSeconds(int seconds) {
    dvrFfmpegStreamPeer peer;
    if (!peer.start())
        return -1;
    return dvrBenchCpu::commandSeconds({"ffmpeg", "-nostdin", "-v", "error", "-i", peer.url(), "-t",
                                        std::to_string(seconds), "-vf", "scale=352:288", "-c:v", "mpeg4",
                                        "-f", "null", "-"});
}

void BM_VideoServerCameraBesideFfmpeg(benchmark::State& state) {
    if (!dvrFfmpegStreamPeer::available()) {
        state.SkipWithError("no ffmpeg");
        return;
    }
    dvrBenchSilentLog quiet;
    const int cameras = static_cast<int>(state.range(0));
    const int seconds = dvrBenchCpu::measuredSeconds();
    for (auto _ : state) {
        std::int64_t frames = 0;
        double camera = cameraCpuSeconds(cameras, seconds, frames);
        double reference = ffmpegCpuSeconds(seconds);
        if (camera < 0 || reference <= 0) {
            state.SkipWithError("a peer or ffmpeg failed");
            return;
        }
        dvrBenchCpu::reportPerCamera(state, camera, cameras, reference, frames);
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
