#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/dvrBenchCpu.h"
#include "bench/dvrBenchRecordedMinute.h"
#include "bench/dvrBenchRemoteServer.h"
#include "bench/dvrBenchSilentLog.h"
#include "cameras/dvrCamera.h"
#include "cameras/dvrCameraContainer.h"
#include "cameras/image/dvrImage.h"
#include "core/console/dvrCommand.h"
#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrBoard_server.h"
#include "net/remote/dvrCamera_client.h"
#include "net/remote/dvrClientThread.h"
#include "net/remote/dvrRemoteReplyParser.h"
#include "net/remote/dvrView_remote.h"
#include "net/remote/dvrView_server.h"
#include "playback/dvrCamera_viewer.h"
#include "playback/dvrView_local.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrRemoteExchange.h"
#include "tests/support/playback/dvrRecordedStore.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* storedSecret = "]4f595f4e5948"; // "secret" as settings store it

// The core refresh of a client board while it connects to an address that never answers, gives
// up, disconnects and connects again, refreshed every 20 ms as the core does. The refresh period
// is 20 ms plus what the refresh takes; the counters give that time (p95 and worst, ms), which
// must stay below 5 ms for the period to stay within 25 ms.
void BM_ClientRefreshWhileConnectingToADeadAddress(benchmark::State& state) {
    dvrBenchSilentLog silent;
    dvrCameraContainer cameras;
    dvrBoard_client board(cameras);
    board.setName("far");
    auto set = [&](const std::string& line) { board.applySet(dvrCommand::parse("set board far " + line)); };
    // 192.0.2.0/24 is reserved for documentation: nothing answers there.
    set("host string 192.0.2.1");
    set("port int 9191");
    set("timeout int 1");
    std::vector<double> took;
    int step = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        if (step % 100 == 0)
            set("connect int 1");
        if (step % 100 == 70)
            set("disconnect int 1");
        board.update();
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - begin).count();
        state.SetIterationTime(seconds);
        took.push_back(seconds * 1000);
        ++step;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::sort(took.begin(), took.end());
    state.counters["p95_ms"] = took[took.size() * 95 / 100];
    state.counters["worst_ms"] = took.back();
}
BENCHMARK(BM_ClientRefreshWhileConnectingToADeadAddress)->UseManualTime()->Iterations(500)->Unit(benchmark::kMillisecond);

// Two recorders on this computer in one process. The server recorder: the simulated card's four
// cameras at 25 fps in the demo's size (the first and third move) and the remote-access server
// (dvrBenchRemoteServer). The client recorder: a client board with cameras of its own (its
// proxies), refreshed every 20 ms by the thread that measures, which is the only one that touches
// its cameras.
class ClientRecorder {
public:
    // Logs in to the server on the port and waits (bounded) for its four proxies.
    explicit ClientRecorder(int port) : board_(cameras_) {
        board_.setName("Far");
        set("host string 127.0.0.1");
        set("port int " + std::to_string(port));
        set("username string admin");
        set("password string secret");
        set("connect int 1");
        const auto deadline = Clock::now() + 20s;
        while (Clock::now() < deadline && (!board_.hasCameraList() || proxies().size() < 4))
            refresh(20ms);
    }
    ~ClientRecorder() {
        set("disconnect int 1");
        const auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline && (board_.isLoggedIn() || board_.isBusy()))
            refresh(20ms);
    }
    void set(const std::string& line) { board_.applySet(dvrCommand::parse("set board Far " + line)); }
    dvrBoard_client& board() { return board_; }
    // The proxies by remote index.
    std::vector<dvrCamera_client*> proxies() {
        std::vector<dvrCamera_client*> list;
        for (int input = 0; input < 4; ++input)
            if (dvrCamera_client* proxy = board_.proxyAt(input))
                list.push_back(proxy);
        return list;
    }
    // Refreshes every 20 ms for the time given, calling between refreshes (every 2 ms) what is given.
    template <typename Between = void (*)()> void refresh(std::chrono::milliseconds span, Between between = [] {}) {
        const auto end = Clock::now() + span;
        auto next = Clock::now();
        while (Clock::now() < end) {
            if (Clock::now() >= next) {
                board_.update();
                next += 20ms;
            }
            between();
            std::this_thread::sleep_for(2ms);
        }
    }

private:
    dvrCameraContainer cameras_;
    dvrBoard_client board_;
};

std::int64_t wallMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A camera's picture count and, for the simulated card's moving inputs, where its horizontal box
// is (the first pixel of the middle row brighter than the background can be, in box steps; -1
// without one).
struct PictureMark {
    std::uint64_t counter = 0;
    int box = -1;
    std::int64_t captured = 0; // milliseconds since 1970
};
PictureMark markOf(dvrCamera& camera) {
    std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
    PictureMark mark;
    dvrImage* image = camera.getImage();
    // Luminance samples: every second byte from the first Y in UYVY, the first plane of planar pictures.
    const bool planar = image && dvrImage::isPlanar(image->format());
    if (!image || (!planar && image->format() != dvrImage::formatUYVY))
        return mark;
    mark.counter = image->frameCounter.load();
    const dvrCamera::CaptureTime at = camera.getCaptureTime();
    mark.captured = at.seconds * 1000 + at.milliseconds;
    const int width = image->width();
    const int step = std::max(2, width / 22);
    const std::size_t sampleStep = planar ? 1 : 2;
    const std::uint8_t* row = image->captureBuffer() + (planar ? 0 : 1) +
                              static_cast<std::size_t>(image->height() / 2) * width * sampleStep;
    for (int x = 0; x < width; ++x)
        if (row[sampleStep * x] > 180) {
            mark.box = (x + step / 2) / step;
            break;
        }
    return mark;
}

// The compressed frames of frame payloads, one after another: the raw MPEG-4 stream ffmpeg reads.
std::string streamOf(const std::vector<std::string>& payloads) {
    std::string stream;
    for (const std::string& payload : payloads)
        if (auto frame = dvrRemoteReplyParser::frame(payload))
            stream.append(frame->compressed);
    return stream;
}

// The client shows the server's four cameras for MIRDAL_BENCH_SECONDS (20 s unless set), after
// 3 s of warming up, while a raw client saves the first camera's frames beside it:
// - update_ratio: the proxies' picture rate over the server's capture rate, the lowest of the
//   four cameras (goal at least 0.95);
// - camera_cpu_s, ffmpeg_cpu_s, ratio: processor time of the client's reader thread (which reads
//   and decodes every proxy's frames) per proxy, beside `ffmpeg -v error -i stream.m4v -f null -`
//   decoding the saved frames, scaled to the proxies' frame count (goal ratio at most 1.3);
//   ratio_without_startup takes ffmpeg's start-up (its run over the first frame) out of its
//   figure, ratio_beside_uyvy compares with ffmpeg converting to UYVY too, as proxies must;
// - latency_median_ms, latency_p95_ms: from the capture of a picture of the moving first camera on
//   the server to its decoded picture on the client, pictures matched by where their moving box is
//   (goal median at most 80 ms).
void BM_ProxiesOfFourLiveCameras(benchmark::State& state) {
    dvrBenchSilentLog silent;
    const int seconds = dvrBenchCpu::measuredSeconds(20);
    for (auto _ : state) {
        dvrBenchRemoteServer server(true, "");
        ClientRecorder client(server.port());
        std::vector<dvrCamera_client*> proxies = client.proxies();
        if (proxies.size() != 4) {
            state.SkipWithError("the client did not list four proxies");
            return;
        }
        for (dvrCamera_client* proxy : proxies)
            proxy->requestVideo(true);
        client.refresh(3s);

        std::atomic<bool> saving{true};
        std::vector<std::string> saved;
        std::thread raw([&] {
            dvrRemoteExchange exchange(server.port());
            exchange.ask("login admin " + std::string(storedSecret) + " 25 50");
            exchange.ask("listcameras", 2);
            exchange.request(10, dvrCamera_client::videoPeriodMilliseconds, "getvideo 0");
            while (saving) {
                auto response = exchange.readResponse();
                if (!response.complete)
                    return;
                if (response.id == 10 && !response.payload.empty())
                    saved.push_back(std::move(response.payload));
            }
        });

        std::vector<PictureMark> captures, decodes;
        auto follow = [](std::vector<PictureMark>& list, PictureMark mark, std::int64_t at) {
            if (mark.counter == 0 || (!list.empty() && list.back().counter == mark.counter))
                return;
            mark.captured = at ? at : mark.captured;
            list.push_back(mark);
        };
        std::uint64_t capturedBefore[4], shownBefore[4];
        for (int input = 0; input < 4; ++input) {
            capturedBefore[input] = markOf(*server.camera(input)).counter;
            shownBefore[input] = markOf(*proxies[input]).counter;
        }
        const double cpuBefore = dvrBenchCpu::threadsSeconds(dvrClientThread::threadName);
        const auto begin = Clock::now();
        client.refresh(std::chrono::seconds(seconds), [&] {
            follow(captures, markOf(*server.camera(0)), 0);
            follow(decodes, markOf(*proxies[0]), wallMilliseconds());
        });
        const double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();
        const double cpu = dvrBenchCpu::threadsSeconds(dvrClientThread::threadName) - cpuBefore;
        double lowestRatio = 1e9, shown = 0, captured = 0;
        for (int input = 0; input < 4; ++input) {
            const double capturedHere = static_cast<double>(markOf(*server.camera(input)).counter - capturedBefore[input]);
            const double shownHere = static_cast<double>(markOf(*proxies[input]).counter - shownBefore[input]);
            lowestRatio = std::min(lowestRatio, capturedHere > 0 ? shownHere / capturedHere : 0.0);
            shown += shownHere;
            captured += capturedHere;
        }
        saving = false;
        raw.join();

        // Each decoded picture of the moving camera is the newest capture with the same box
        // position before it was decoded.
        std::vector<double> latencies;
        for (const PictureMark& decoded : decodes) {
            if (decoded.box < 0)
                continue;
            for (auto capture = captures.rbegin(); capture != captures.rend(); ++capture)
                if (capture->captured <= decoded.captured && capture->box == decoded.box) {
                    if (decoded.captured - capture->captured < 1000)
                        latencies.push_back(static_cast<double>(decoded.captured - capture->captured));
                    break;
                }
        }
        std::sort(latencies.begin(), latencies.end());

        // ffmpeg as given; on the first frame alone (its start-up); decoding the frames ten times
        // over, which its start-up hardly affects, without and with the conversion to the
        // proxies' UYVY pictures.
        dvrTemporaryDirectory directory;
        auto ffmpeg = [&](const std::vector<std::string>& frames, const char* format, int passes = 1) {
            const std::string path = directory.path() + "/stream.m4v";
            std::ofstream(path, std::ios::binary | std::ios::trunc) << streamOf(frames);
            std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-stream_loop",
                                             std::to_string(passes - 1), "-i", path};
            if (format)
                command.insert(command.end(), {"-pix_fmt", format});
            command.insert(command.end(), {"-f", "null", "-"});
            return dvrBenchCpu::commandSeconds(command);
        };
        const double whole = saved.empty() ? -1 : ffmpeg(saved, nullptr);
        const double startUp = saved.empty() ? -1 : ffmpeg({saved.front()}, nullptr);
        constexpr int passes = 10;
        const double decoding = saved.empty() ? -1 : (ffmpeg(saved, nullptr, passes) - startUp) / passes;
        const double converting = saved.empty() ? -1 : (ffmpeg(saved, "uyvy422", passes) - startUp) / passes;
        if (whole <= 0 || startUp <= 0 || decoding <= 0 || converting <= 0) {
            state.SkipWithError("ffmpeg could not decode the saved frames");
            return;
        }
        // ffmpeg's figures for as many frames as a proxy decoded.
        const double framesPerProxy = shown / 4;
        const double scale = framesPerProxy / static_cast<double>(saved.size());
        dvrBenchCpu::reportPerCamera(state, cpu, 4, whole * scale, static_cast<std::int64_t>(shown));
        state.counters["ffmpeg_startup_cpu_s"] = startUp;
        state.counters["ffmpeg_decoding_cpu_s"] = decoding * scale;
        state.counters["ratio_without_startup"] = cpu / 4 / (decoding * scale);
        state.counters["ratio_beside_uyvy"] = cpu / 4 / (converting * scale);
        state.counters["capture_fps_per_camera"] = captured / 4 / elapsed;
        state.counters["proxy_fps_per_camera"] = shown / 4 / elapsed;
        state.counters["update_ratio"] = lowestRatio;
        {
            std::lock_guard<std::recursive_mutex> guard(proxies[0]->imageLock());
            if (dvrImage* image = proxies[0]->getImage()) {
                state.counters["picture_width"] = image->width();
                state.counters["picture_height"] = image->height();
            }
        }
        state.counters["ffmpeg_frames"] = static_cast<double>(saved.size());
        if (!latencies.empty()) {
            state.counters["latency_median_ms"] = latencies[latencies.size() / 2];
            state.counters["latency_p95_ms"] = latencies[latencies.size() * 95 / 100];
            state.counters["latency_samples"] = static_cast<double>(latencies.size());
        }
    }
}
BENCHMARK(BM_ProxiesOfFourLiveCameras)->Iterations(1)->Unit(benchmark::kSecond);

// From a seek to the first picture of the sought position, for the same recorded minute: in a
// local view on the server (its viewer camera shows the picture), and on the client through a
// remote view (the played proxy's first picture after the seek; at speed 0 the server sends a
// picture only when its view shows a new one). Cold: the first seek of a new view; warm: a
// second seek, 25 s on, in the same view. Goal: remote at most local + 300 ms.
void BM_RemoteSeekBesideLocalSeek(benchmark::State& state) {
    dvrBenchSilentLog silent;
    dvrBenchRemoteServer server(false, "");
    dvrCamera* camera = server.camera(0);
    const dvrCameraPair pair{camera->getBoardId(), camera->getInput()};
    dvrBenchRecordedMinute minute(pair);
    server.server().setViewSource([&minute] { return dvrView_server::open(minute.store(), {}); });
    ClientRecorder client(server.port());
    if (client.proxies().empty()) {
        state.SkipWithError("the client did not list the proxies");
        return;
    }
    double local[2] = {0, 0}, remote[2] = {0, 0};
    int runs = 0;
    for (auto _ : state) {
        const std::int64_t first = dvrBenchRecordedMinute::first;
        const std::int64_t targets[2] = {first + 10 + runs % 20, first + 35 + runs % 20};
        {
            auto view = dvrView_local::open(minute.store(), {});
            for (int seek = 0; seek < 2; ++seek)
                local[seek] += dvrBenchRecordedMinute::seekLocally(*view, pair, targets[seek]);
        }
        {
            auto view = std::make_unique<dvrView_remote>(client.board());
            dvrCamera* proxy = view->cameraFor({client.board().getId(), 0});
            auto* played = dynamic_cast<dvrCamera_client*>(proxy);
            if (!played) {
                state.SkipWithError("the remote view has no proxy for the first camera");
                return;
            }
            played->requestVideo(true);
            for (int seek = 0; seek < 2; ++seek) {
                const std::uint64_t before = markOf(*played).counter;
                const auto begin = Clock::now();
                view->seek(targets[seek], 0);
                bool arrived = false;
                const auto deadline = begin + 20s;
                while (!arrived && Clock::now() < deadline)
                    client.refresh(2ms, [&] { arrived = arrived || markOf(*played).counter != before; });
                if (!arrived) {
                    state.SkipWithError("no picture came after a remote seek");
                    return;
                }
                remote[seek] += std::chrono::duration<double>(Clock::now() - begin).count();
            }
            played->requestVideo(false);
        }
        ++runs;
    }
    const char* names[2] = {"cold", "warm"};
    for (int seek = 0; seek < 2; ++seek) {
        state.counters[std::string("local_") + names[seek] + "_ms"] = local[seek] / runs * 1000;
        state.counters[std::string("remote_") + names[seek] + "_ms"] = remote[seek] / runs * 1000;
        state.counters[std::string("excess_") + names[seek] + "_ms"] = (remote[seek] - local[seek]) / runs * 1000;
    }
}
BENCHMARK(BM_RemoteSeekBesideLocalSeek)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
