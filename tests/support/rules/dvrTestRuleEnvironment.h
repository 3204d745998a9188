#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/dvrBoard.h"
#include "rules/dvrRuleEnvironment.h"
#include "tests/support/cameras/dvrRecordingCamera.h"

// A board whose digital inputs and video signals a test sets.
class dvrTestIOBoard : public dvrBoard {
public:
    static constexpr int inputs = 8;

    int getInputCount() const override { return inputs; }
    int getDigitalInputCount() const override { return inputs; }
    int getDigitalInput(int index) override;
    // With -1: whether every input that a camera uses has its signal.
    bool hasSignal(int input) override;

    void setDigitalInput(int index, bool on);
    void setSignal(int input, bool present);

private:
    std::atomic<std::uint32_t> digitalInputs_{0};
    std::atomic<std::uint32_t> lostSignals_{0};
};

// Rules looking at boards and cameras of the test, on clocks the test moves, with the commands
// they run or post written down instead of executed.
class dvrTestRuleEnvironment : public dvrRuleEnvironment {
public:
    std::int64_t monotonicMilliseconds() const override { return clock.load(); }
    int weekSchedulePosition() const override { return weekPosition.load(); }
    dvrBoard* findBoard(std::string_view name) const override;
    dvrCamera* findCamera(std::string_view name) const override;
    int runCommand(std::string_view line) override;
    bool postCommand(std::string_view line) override;

    // Boards and cameras are added before any evaluation and live as long as the environment.
    dvrTestIOBoard& addBoard(const std::string& name);
    dvrRecordingCamera& addCamera(const std::string& name, dvrTestIOBoard& board, int input);

    void advanceSeconds(double seconds) { clock += std::llround(seconds * 1000); }
    // "run <line>" and "post <line>", in order; takeCommands empties the list.
    std::vector<std::string> takeCommands();

    std::atomic<std::int64_t> clock{1'000'000};
    std::atomic<int> weekPosition{0};

private:
    std::vector<std::unique_ptr<dvrTestIOBoard>> boards_;
    std::vector<std::unique_ptr<dvrRecordingCamera>> cameras_;
    std::mutex commandLock_;
    std::vector<std::string> commands_;
};
