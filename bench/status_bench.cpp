#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "cameras/dvrCamera.h"
#include "cameras/dvrCameraStatistics.h"
#include "bench/dvrBenchRecorder.h"
#include "engine/dvrStatusGatherer.h"
#include "net/status/dvrStatusJson.h"
#include "net/status/dvrStatusMetrics.h"

// What the operator's view costs: the counters a capture pass updates per frame, against the
// sequentially consistent increments they replace; gathering the status of a recorder with
// sixteen cameras, with one of them stuck holding its locks; writing it as JSON and as metrics.
namespace {

// Grabbed, recorded and the picture time: what one recorded frame adds to the capture pass.
void BM_CountersPerFrame(benchmark::State& state) {
    dvrCameraStatistics statistics;
    std::int64_t now = 1;
    for (auto _ : state) {
        statistics.countGrabbed(++now);
        statistics.countRecorded();
    }
    benchmark::DoNotOptimize(statistics.framesGrabbed());
}
BENCHMARK(BM_CountersPerFrame);

// The yardstick: the same three figures kept with the default (sequentially consistent) order.
void BM_SequentialCountersPerFrame(benchmark::State& state) {
    std::atomic<std::int64_t> grabbed{0}, recorded{0}, picture{0};
    std::int64_t now = 1;
    for (auto _ : state) {
        ++grabbed;
        picture = ++now;
        ++recorded;
    }
    benchmark::DoNotOptimize(grabbed.load());
}
BENCHMARK(BM_SequentialCountersPerFrame);

// A core with a simulated capture card and sixteen cameras, not capturing: the gathering reads
// the same figures whether or not frames arrive.
class SixteenCameras : public dvrBenchRecorder {
public:
    SixteenCameras() {
        run("addcard xecap Card");
        for (int input = 0; input < 16; ++input)
            run("addcamera Card " + std::to_string(input) + " Camera_" + std::to_string(input + 1));
    }
};

void BM_GatherStatus(benchmark::State& state) {
    SixteenCameras recorder;
    dvrCamera* stuck = recorder.core().findCamera("Camera_1");
    // With state.range(0) set, the first camera's capture pass is stuck with both its locks.
    std::unique_lock<std::recursive_mutex> codec(stuck->codecLock(), std::defer_lock);
    std::unique_lock<std::recursive_mutex> image(stuck->imageLock(), std::defer_lock);
    if (state.range(0)) {
        codec.lock();
        image.lock();
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(dvrStatusGatherer::gather(recorder.core()));
}
BENCHMARK(BM_GatherStatus)->Arg(0)->Arg(1)->ArgName("stuck");

// Writing one gathered status as an answer: JSON or metrics.
template <std::string (*write)(const dvrRecorderStatus&)> void BM_WriteStatus(benchmark::State& state) {
    SixteenCameras recorder;
    dvrRecorderStatus status = dvrStatusGatherer::gather(recorder.core());
    for (auto _ : state)
        benchmark::DoNotOptimize(write(status));
}
BENCHMARK(BM_WriteStatus<dvrStatusJson::write>)->Name("BM_WriteStatusJson");
BENCHMARK(BM_WriteStatus<dvrStatusMetrics::write>)->Name("BM_WriteMetrics");

} // namespace
