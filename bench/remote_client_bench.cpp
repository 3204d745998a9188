#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/dvrBenchSilentLog.h"
#include "cameras/dvrCameraContainer.h"
#include "core/console/dvrCommand.h"
#include "net/remote/dvrBoard_client.h"

namespace {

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

} // namespace
