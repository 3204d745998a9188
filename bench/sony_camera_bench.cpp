// Sony cameras beside ffmpeg doing the same work on the same stream: read an MPEG-4 stream over
// HTTP (640 x 480, 10 frames a second, 1 Mbit/s, a live ffmpeg encode of its test source relayed
// by the tests' stream server) and decode it. The cameras also detect motion on every picture and
// hand every frame to a recording sink. The server and its encoder run in a child process, so
// that their work counts for neither side. The figure is the CPU time (user +
// system, from /proc and the child's resource usage) each side spends, per camera.
//
// MIRDAL_BENCH_SECONDS shortens the 60 s of each side.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bench/dvrBenchCpu.h"
#include "bench/dvrBenchFrameSink.h"
#include "bench/dvrBenchSilentLog.h"
#include "cameras/sony/dvrCamera_sonyIP.h"
#include "core/console/dvrCommand.h"
#include "devices/sony/dvrBoard_sonyIP.h"
#include "tests/support/cameras/dvrTestStreamServer.h"

namespace {

constexpr const char* liveEncode = "ffmpeg -nostdin -re -f lavfi -i testsrc2=size=640x480:rate=10 -c:v mpeg4 "
                                   "-b:v 1M -g 20 -f m4v -";

// The stream server in a child process; its port comes back through a pipe.
class ServerProcess {
public:
    ServerProcess() {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ends[0]);
            {
                dvrTestStreamServer server({}, 10);
                server.setChunks({16384});
                int port = server.relay(liveEncode) ? server.port() : 0;
                [[maybe_unused]] ssize_t written = ::write(ends[1], &port, sizeof port);
                ::close(ends[1]);
                // Serves until the parent ends it.
                while (true)
                    ::pause();
            }
        }
        ::close(ends[1]);
        if (pid_ > 0 && ::read(ends[0], &port_, sizeof port_) != sizeof port_)
            port_ = 0;
        ::close(ends[0]);
    }
    ~ServerProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

double camerasCpuSeconds(int port, int cameras, int seconds, std::int64_t& frames) {
    dvrBenchFrameSink sink;
    dvrBoard_sonyIP board;
    std::vector<std::unique_ptr<dvrCamera_sonyIP>> list;
    for (int n = 0; n < cameras; ++n) {
        auto camera = std::make_unique<dvrCamera_sonyIP>(&board);
        camera->attach(n);
        std::string name = "Sony" + std::to_string(n);
        camera->setName(name);
        for (const std::string& line :
             {std::string("host string 127.0.0.1"), "port int " + std::to_string(port),
              std::string("framerate int 10"), std::string("postframes int 100000")})
            camera->applySet(dvrCommand::parse("set camera " + name + " " + line));
        camera->init();
        list.push_back(std::move(camera));
    }
    double used = dvrBenchCpu::whileRunning(list, seconds);
    frames = sink.frames;
    return used;
}

void BM_SonyCameraBesideFfmpeg(benchmark::State& state) {
    dvrBenchSilentLog silent;
    const int cameras = static_cast<int>(state.range(0));
    const int seconds = dvrBenchCpu::measuredSeconds();
    ServerProcess server;
    if (server.port() == 0) {
        state.SkipWithError("the stream server did not start");
        return;
    }
    for (auto _ : state) {
        std::int64_t recorded = 0;
        double camera = camerasCpuSeconds(server.port(), cameras, seconds, recorded);
        double reference =
            dvrBenchCpu::commandSeconds({"ffmpeg", "-nostdin", "-v", "error", "-i",
                                         "http://127.0.0.1:" + std::to_string(server.port()) + "/mpeg4", "-t",
                                         std::to_string(seconds), "-f", "null", "-"});
        if (reference <= 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        dvrBenchCpu::reportPerCamera(state, camera, cameras, reference, recorded);
    }
}

} // namespace

BENCHMARK(BM_SonyCameraBesideFfmpeg)
    ->ArgName("cameras")
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);
