#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/dvrBenchCpu.h"
#include "bench/dvrBenchRecordedMinute.h"
#include "bench/dvrBenchRemoteServer.h"
#include "bench/dvrMovingPicture.h"
#include "cameras/capture/dvrFrameSink.h"
#include "cameras/dvrCamera.h"
#include "cameras/image/dvrImage.h"
#include "engine/dvrCoreRuleEnvironment.h"
#include "net/remote/dvrBoard_server.h"
#include "net/remote/dvrServerEncoder.h"
#include "net/remote/dvrServerEncoderPool.h"
#include "net/remote/dvrView_server.h"
#include "playback/dvrCamera_viewer.h"
#include "playback/dvrView_local.h"
#include "rules/dvrRuleNode.h"
#include "rules/dvrRuleSet.h"
#include "storage/dvrFileSystem.h"
#include "tests/support/net/dvrRemoteExchange.h"
#include "tests/support/playback/dvrRecordedStore.h"

// The remote-access server: what a viewer's frame costs to encode (beside
// bench/ffmpeg_mpeg4_encode.sh), what viewers of four live cameras receive and cost with the shared
// encoder and with an encoder per connection, what the cameras record meanwhile, and what idle
// connections cost.
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* storedSecret = "]4f595f4e5948"; // "secret" as settings store it

// Processor time of the calling thread.
std::int64_t threadNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

using Recorder = dvrBenchRemoteServer;

// One frame through a viewer's encoder: the copy under the image lock and the compression, at a
// key frame every 5 frames and quality 80 as bench/ffmpeg_mpeg4_encode.sh encodes.
void BM_ServerEncoderFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Recorder recorder(false);
    dvrCamera* camera = recorder.core().findCamera("Camera_1");
    recorder.run("set camera Camera_1 resolution int " + std::string(width == 704 ? "2" : "8"));
    camera->init(); // the image buffers, without capturing
    std::vector<std::vector<std::uint8_t>> frames;
    for (int n = 0; n < 50; ++n)
        frames.push_back(movingPicture(width, height, n));
    dvrServerEncoderPool pool(2);
    dvrServerEncoder encoder(5, 80, pool);
    dvrServerEncoder::Viewer viewer;
    std::size_t next = 0;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::recursive_mutex> guard(camera->imageLock());
            dvrImage* image = camera->getImage();
            if (!image || image->width() != width || image->frameSize() != frames[next].size()) {
                state.SkipWithError("the camera has no picture of that size");
                return;
            }
            std::memcpy(image->captureBuffer(), frames[next].data(), frames[next].size());
            ++image->frameCounter;
        }
        next = (next + 1) % frames.size();
        encoder.takeNewFrame(*camera);
        auto frame = encoder.next(viewer);
        if (!frame) {
            state.SkipWithError("a frame was not encoded");
            return;
        }
        bytes += frame->payload.size();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes_per_frame"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ServerEncoderFrame)->Args({352, 288})->Args({704, 576})->Unit(benchmark::kMicrosecond);

// Every camera records every frame into a real store in a temporary directory: a continuous
// recording rule that is true all week, the store installed as the capture threads' frame sink.
// Made before the recorder, so it outlives the capture threads.
class ContinuousRecording {
public:
    static constexpr const char* rule = "Always";

    ContinuousRecording() : store_(storeOptions()), rules_(std::make_shared<dvrCoreRuleEnvironment>()) {
        const std::uint64_t always = rules_.add(rule);
        rules_.appendNode(always, dvrRuleNode(dvrRuleNode::schedule, dvrRuleNode::andCombiner, 0, 0,
                                              std::string(7 * 24, 'A')));
        dvrRecordingRules::install(&rules_);
        dvrFrameSink::install(store_.fileSystem());
    }
    ~ContinuousRecording() {
        dvrFrameSink::remove(store_.fileSystem());
        dvrRecordingRules::remove(&rules_);
    }
    std::uint64_t storedFrames() const { return store_.fileSystem()->storedFrames(); }

private:
    static dvrRecordedStore::Options storeOptions() {
        dvrRecordedStore::Options options;
        options.batchMilliseconds = 10000; // as a recorder commits
        options.now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        return options;
    }

    dvrRecordedStore store_;
    dvrRuleSet rules_;
};

// Viewers of all four cameras, each asking for every camera's frames every 40 ms as the client
// does, for 10 s after 2 s of warming up. With "shared" 1 all viewers log in alike and share
// one encoder per camera; with 0 each logs in at its own quality, which gives it encoders of its
// own: the per-connection encoding the shared encoder replaces. Meanwhile the cameras record
// every frame; recorded_ratio compares a run's recording rate with that of the run without
// viewers.
void BM_LiveViewers(benchmark::State& state) {
    const int viewers = static_cast<int>(state.range(0));
    const bool shared = state.range(1) != 0;
    static double recordedWithoutViewers = 0;
    for (auto _ : state) {
        ContinuousRecording recording;
        Recorder recorder(true);
        for (int input = 0; input < 4; ++input)
            recorder.run("set camera Camera_" + std::to_string(input + 1) + " recordbyruleC string " +
                         ContinuousRecording::rule);
        std::atomic<bool> measuring{false};
        std::atomic<bool> stopping{false};
        std::atomic<std::uint64_t> received{0};
        // The clients run in this process: their own processor time is taken out of the figure.
        std::atomic<std::int64_t> clientNanoseconds{0};
        std::vector<std::thread> clients;
        std::atomic<int> ready{0};
        for (int v = 0; v < viewers; ++v)
            clients.emplace_back([&, v] {
                dvrRemoteExchange client(recorder.port());
                const int quality = shared ? 50 : 50 + v;
                client.ask("login admin " + std::string(storedSecret) + " 25 " + std::to_string(quality));
                client.ask("listcameras", 2);
                for (int camera = 0; camera < 4; ++camera)
                    client.request(10 + camera, 40, "getvideo " + std::to_string(camera));
                ++ready;
                bool measured = false;
                std::int64_t startedAt = 0;
                while (!stopping) {
                    auto response = client.readResponse();
                    if (!response.complete)
                        return;
                    if (measuring && !measured) {
                        measured = true;
                        startedAt = threadNanoseconds();
                    } else if (!measuring && measured) {
                        measured = false;
                        clientNanoseconds += threadNanoseconds() - startedAt;
                    }
                    if (measuring && !response.payload.empty())
                        ++received;
                }
            });
        while (ready < viewers)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(2s);
        const double cpuBefore = dvrBenchCpu::ownSeconds();
        const std::uint64_t capturedBefore = recorder.captured();
        const std::int64_t recordedBefore = recorder.recorded();
        const std::uint64_t storedBefore = recording.storedFrames();
        const auto begin = Clock::now();
        measuring = true;
        std::this_thread::sleep_for(10s);
        measuring = false;
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        const double cpu = dvrBenchCpu::ownSeconds() - cpuBefore;
        const double capturePerCamera = static_cast<double>(recorder.captured() - capturedBefore) / 4.0 / seconds;
        const double recordedPerCamera = static_cast<double>(recorder.recorded() - recordedBefore) / 4.0 / seconds;
        const double storedPerCamera = static_cast<double>(recording.storedFrames() - storedBefore) / 4.0 / seconds;
        stopping = true;
        for (auto& client : clients)
            client.join();
        state.counters["capture_fps_per_camera"] = capturePerCamera;
        state.counters["recorded_fps_per_camera"] = recordedPerCamera;
        state.counters["stored_fps_per_camera"] = storedPerCamera;
        if (viewers == 0)
            recordedWithoutViewers = recordedPerCamera;
        else if (recordedWithoutViewers > 0)
            state.counters["recorded_ratio"] = recordedPerCamera / recordedWithoutViewers;
        if (viewers > 0)
            state.counters["received_fps_per_viewer_camera"] =
                static_cast<double>(received.load()) / viewers / 4.0 / seconds;
        state.counters["process_cpu_cores"] = cpu / seconds;
        state.counters["recorder_cpu_cores"] = (cpu - static_cast<double>(clientNanoseconds.load()) / 1e9) / seconds;
    }
}
BENCHMARK(BM_LiveViewers)
    ->ArgNames({"viewers", "shared"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Args({16, 1})
    ->Args({4, 0})
    ->Args({16, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// 32 logged-in connections that ask for nothing, on a recorder that captures nothing: the CPU
// the server spends on them over 10 s.
void BM_IdleConnections(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Recorder recorder(false);
        std::vector<std::unique_ptr<dvrRemoteExchange>> clients;
        for (int c = 0; c < connections; ++c) {
            clients.push_back(std::make_unique<dvrRemoteExchange>(recorder.port()));
            clients.back()->ask("login admin " + std::string(storedSecret) + " 25 50");
        }
        const double cpuBefore = dvrBenchCpu::ownSeconds();
        const auto begin = Clock::now();
        std::this_thread::sleep_for(10s);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        state.counters["process_cpu_cores"] = (dvrBenchCpu::ownSeconds() - cpuBefore) / seconds;
    }
}
BENCHMARK(BM_IdleConnections)->ArgName("connections")->Arg(0)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond);

// From a seek to the first picture of the sought position: in a local view (its viewer camera
// shows the picture) and over the remote protocol (the first frame payload after "seekto", the
// view standing still). Cold: the first seek of a new view; warm: a second seek, 20 s on, in the
// same view.
void BM_SeekToFirstFrame(benchmark::State& state) {
    const bool remote = state.range(0) != 0;
    Recorder recorder(false);
    dvrCamera* camera = recorder.core().findCamera("Camera_1");
    const dvrCameraPair pair{camera->getBoardId(), camera->getInput()};
    dvrBenchRecordedMinute minute(pair);
    auto* server = dynamic_cast<dvrBoard_server*>(recorder.core().findBoard("Remote"));
    server->setViewSource([&minute] { return dvrView_server::open(minute.store(), {}); });
    double cold = 0, warm = 0;
    int runs = 0;
    for (auto _ : state) {
        const std::int64_t first = dvrBenchRecordedMinute::first;
        const std::int64_t targets[2] = {first + 10 + runs % 20, first + 35 + runs % 20};
        double taken[2] = {0, 0};
        if (remote) {
            dvrRemoteExchange client(recorder.port());
            client.ask("login admin " + std::string(storedSecret) + " 25 50");
            client.ask("listcameras", 2);
            for (int seek = 0; seek < 2; ++seek) {
                const auto begin = Clock::now();
                client.send("seekto " + std::to_string(targets[seek]) + " 0\r\n");
                if (seek == 0)
                    client.request(7, 10, "getrecording 0");
                for (;;) {
                    auto response = client.readResponse();
                    if (!response.complete) {
                        state.SkipWithError("the connection ended");
                        return;
                    }
                    if (!response.payload.empty())
                        break;
                }
                taken[seek] = std::chrono::duration<double>(Clock::now() - begin).count();
            }
        } else {
            auto view = dvrView_local::open(minute.store(), {});
            for (int seek = 0; seek < 2; ++seek)
                taken[seek] = dvrBenchRecordedMinute::seekLocally(*view, pair, targets[seek]);
        }
        cold += taken[0];
        warm += taken[1];
        ++runs;
    }
    state.counters["cold_ms"] = cold / runs * 1000;
    state.counters["warm_ms"] = warm / runs * 1000;
}
BENCHMARK(BM_SeekToFirstFrame)->ArgName("remote")->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
