// Dome lines come every 20 ms from the camera window's mouse and joystick. The time from a typed
// "dome ... ptz" line to its last byte at the far end of a pseudo-terminal is measured against a
// plain write of the same seven bytes on the same line, in the same run: the goal is a median at
// most twice the plain write, and under 1 ms.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "cameras/dvrCamera.h"
#include "cameras/dvrCameraContainer.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "devices/dvrBoard.h"
#include "devices/dvrBoardContainer.h"
#include "devices/dvrPortTable.h"
#include "engine/dvrCore.h"
#include "tests/support/devices/dvrPseudoTerminal.h"

namespace {

constexpr int benchCameraType = 77;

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
        console_ = dvrConsole::create();
        dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
        dvrPortTable::create();
        core_ = dvrCore::create();
        core_->registerCommands(*console_);
        for (const std::string& line :
             {std::string("addcard benchboard Bench"), std::string("addcamera Bench 0 Dome"),
              std::string("set camera Dome dometype int 2"), std::string("set camera Dome domeaddr int 1"),
              "set camera Dome domecom string " + line_.portPath()})
            console_->run(line);
    }
    ~DomeRecorder() {
        dvrCore::destroy();
        dvrPortTable::destroy();
        dvrGlobalSettings::destroy();
        dvrConsole::destroy();
        dvrBoardContainer::unregisterKind("benchboard");
        dvrCameraContainer::unregisterKind(benchCameraType);
    }

    int run(const std::string& line) { return console_->run(line); }
    int portSide() const { return line_.portSide(); }

    // Waits for count bytes at the far end.
    bool receive(std::size_t count) {
        std::array<char, 64> buffer{};
        std::size_t received = 0;
        while (received < count) {
            pollfd ready{farEnd(), POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0)
                return false;
            ssize_t got = ::read(farEnd(), buffer.data(), buffer.size());
            if (got > 0)
                received += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int farEnd() const { return line_.farEnd(); }

    // First, so the line outlives the port that holds it.
    dvrPseudoTerminal line_;
    dvrConsole* console_ = nullptr;
    dvrCore* core_ = nullptr;
};

void domeLineToTheFarEnd(benchmark::State& state) {
    DomeRecorder recorder;
    int speed = 0;
    for (auto _ : state) {
        speed = speed % 100 + 1;
        if (recorder.run("dome Dome ptz " + std::to_string(speed) + " -20 0") != 1 || !recorder.receive(7)) {
            state.SkipWithError("the dome frame did not arrive");
            break;
        }
    }
}
BENCHMARK(domeLineToTheFarEnd)->UseRealTime()->Repetitions(9)->Unit(benchmark::kMicrosecond);

void plainWriteToTheFarEnd(benchmark::State& state) {
    DomeRecorder recorder;
    const std::uint8_t frame[] = {0xFF, 0x01, 0x00, 0x12, 0x1F, 0x0C, 0x40};
    for (auto _ : state) {
        if (::write(recorder.portSide(), frame, sizeof frame) != sizeof frame || !recorder.receive(7)) {
            state.SkipWithError("the bytes did not arrive");
            break;
        }
    }
}
BENCHMARK(plainWriteToTheFarEnd)->UseRealTime()->Repetitions(9)->Unit(benchmark::kMicrosecond);

} // namespace
