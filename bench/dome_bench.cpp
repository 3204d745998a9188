// Dome lines come every 20 ms from the camera window's mouse and joystick. The time from a typed
// "dome ... ptz" line to its last byte at the far end of a pseudo-terminal is measured against a
// plain write of the same seven bytes on the same line, alternating the two: the goal is a median
// ratio of at most 2, and a dome line under 1 ms.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/dvrBenchRecorder.h"
#include "cameras/dvrCamera.h"
#include "cameras/dvrCameraContainer.h"
#include "devices/dvrBoard.h"
#include "devices/dvrBoardContainer.h"
#include "ptz/dvrDome.h"
#include "ptz/dvrDome_PelcoD.h"
#include "tests/support/devices/dvrPseudoTerminal.h"

namespace {

constexpr int benchCameraType = 77;

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

class BenchBoard : public dvrBoard {
public:
    int getCameraType(int) const override { return benchCameraType; }
    std::string getTypeName() const override { return "benchboard"; }
};

// The recorder's command path as the headless program has it, with one Pelco-D dome on a
// pseudo-terminal.
class DomeRecorder {
public:
    DomeRecorder() {
        dvrBoardContainer::registerKind("benchboard", [] { return std::make_unique<BenchBoard>(); });
        dvrCameraContainer::registerKind(benchCameraType,
                                         [](dvrBoard* board) { return std::make_unique<dvrCamera>(board); });
        for (const std::string& line :
             {std::string("addcard benchboard Bench"), std::string("addcamera Bench 0 Dome"),
              std::string("set camera Dome dometype int 2"), std::string("set camera Dome domeaddr int 1"),
              "set camera Dome domecom string " + line_.portPath()})
            recorder_.run(line);
    }
    ~DomeRecorder() {
        dvrBoardContainer::unregisterKind("benchboard");
        dvrCameraContainer::unregisterKind(benchCameraType);
    }

    int run(const std::string& line) { return recorder_.run(line); }
    int portSide() const { return line_.portSide(); }

    // Waits for count bytes at the far end; false when they do not come or differ from expected.
    bool receive(const std::uint8_t* expected, std::size_t count) {
        std::array<std::uint8_t, 64> buffer{};
        std::size_t received = 0;
        while (received < count) {
            pollfd ready{farEnd(), POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0)
                return false;
            ssize_t got =
                ::read(farEnd(), buffer.data() + received, std::min(buffer.size(), count) - received);
            if (got > 0)
                received += static_cast<std::size_t>(got);
        }
        return std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(count), expected);
    }

private:
    int farEnd() const { return line_.farEnd(); }

    // First, so the line outlives the port that holds it.
    dvrPseudoTerminal line_;
    dvrBenchRecorder recorder_;
};

// One iteration sends one dome line and one plain write of the same seven bytes, in alternating
// order, each timed to its last byte at the far end: both see the same machine at the same moment.
// The benchmark's time is the dome line's; the counters give the medians and the median ratio.
void domeLineAgainstPlainWrite(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    DomeRecorder recorder;
    std::vector<double> domeTimes, plainTimes, ratios;
    int speed = 0;
    bool domeFirst = true;
    for (auto _ : state) {
        speed = speed % 100 + 1;
        const std::string line = "dome Dome ptz " + std::to_string(speed) + " -20 0";
        const auto frame =
            dvrDome_PelcoD::frame(1, {0, 0x02 | 0x08, dvrDome::wireSpeed(speed), dvrDome::wireSpeed(-20)});
        double dome = 0, plain = 0;
        const char* failure = nullptr;
        for (int turn = 0; turn < 2; ++turn) {
            bool domeTurn = (turn == 0) == domeFirst;
            Clock::time_point start = Clock::now();
            bool sent = domeTurn ? recorder.run(line) == 1
                                 : ::write(recorder.portSide(), frame.data(), frame.size()) ==
                                       static_cast<ssize_t>(frame.size());
            if (!sent || !recorder.receive(frame.data(), frame.size())) {
                failure = domeTurn ? "the dome frame did not arrive whole" : "the plain bytes did not arrive";
                break;
            }
            (domeTurn ? dome : plain) = std::chrono::duration<double>(Clock::now() - start).count();
        }
        if (failure) {
            state.SkipWithError(failure);
            break;
        }
        domeFirst = !domeFirst;
        state.SetIterationTime(dome);
        domeTimes.push_back(dome);
        plainTimes.push_back(plain);
        ratios.push_back(dome / plain);
    }
    state.counters["dome_median_us"] = median(domeTimes) * 1e6;
    state.counters["plain_median_us"] = median(plainTimes) * 1e6;
    state.counters["median_ratio"] = median(ratios);
}
BENCHMARK(domeLineAgainstPlainWrite)->UseManualTime()->Repetitions(5)->Unit(benchmark::kMicrosecond);

} // namespace
