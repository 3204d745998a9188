/*
 * Gives rule evaluation a board whose digital inputs and lost signals are bits the test flips,
 * lookup by name over the boards and cameras the test added, and a locked list that records
 * commands instead of running them. Tests add boards and cameras, let rules evaluate, then call
 * takeCommands to read and clear what was run or posted.
 */
#include "tests/support/rules/dvrTestRuleEnvironment.h"

#include <utility>

#include "core/text/dvrText.h"

int dvrTestIOBoard::getDigitalInput(int index) {
    // Indices outside 0..7 read as off.
    if (index < 0 || index >= inputs)
        return 0;
    return (digitalInputs_.load() >> index) & 1u;
}

bool dvrTestIOBoard::hasSignal(int input) {
    // With -1, any input in use whose lost bit is set makes the answer false; a lost bit on an
    // input no camera uses is ignored.
    if (input == -1) {
        for (int other = 0; other < inputs; ++other)
            if (isInputInUse(other) && (lostSignals_.load() >> other) & 1u)
                return false;
        return true;
    }
    return input >= 0 && input < inputs && ((lostSignals_.load() >> input) & 1u) == 0;
}

void dvrTestIOBoard::setDigitalInput(int index, bool on) {
    if (on)
        digitalInputs_ |= 1u << index;
    else
        digitalInputs_ &= ~(1u << index);
}

void dvrTestIOBoard::setSignal(int input, bool present) {
    if (present)
        lostSignals_ &= ~(1u << input);
    else
        lostSignals_ |= 1u << input;
}

namespace {

// As the core finds them: the exact name (any case) first, else the first name that holds it.
template <typename Objects> auto* findNamed(const Objects& objects, std::string_view name) {
    // Two passes, so an exact match anywhere beats an earlier name that merely contains the text:
    // with "Cam 10" before "cam 1", a search for "Cam 1" finds "cam 1". The containment pass is
    // case-sensitive.
    for (const auto& object : objects)
        if (dvrText::equalsIgnoringCase(object->getName(), name))
            return object.get();
    for (const auto& object : objects)
        if (object->getName().find(name) != std::string::npos)
            return object.get();
    // A null of the element pointer type, so both returns deduce one type.
    return static_cast<decltype(objects.front().get())>(nullptr);
}

} // namespace

dvrBoard* dvrTestRuleEnvironment::findBoard(std::string_view name) const {
    return findNamed(boards_, name);
}

dvrCamera* dvrTestRuleEnvironment::findCamera(std::string_view name) const {
    return findNamed(cameras_, name);
}

int dvrTestRuleEnvironment::runCommand(std::string_view line) {
    std::lock_guard<std::mutex> guard(commandLock_);
    commands_.push_back("run " + std::string(line));
    // The command is only recorded; 1 is always returned.
    return 1;
}

bool dvrTestRuleEnvironment::postCommand(std::string_view line) {
    std::lock_guard<std::mutex> guard(commandLock_);
    commands_.push_back("post " + std::string(line));
    return true;
}

dvrTestIOBoard& dvrTestRuleEnvironment::addBoard(const std::string& name) {
    boards_.push_back(std::make_unique<dvrTestIOBoard>());
    boards_.back()->setName(name);
    return *boards_.back();
}

dvrRecordingCamera& dvrTestRuleEnvironment::addCamera(const std::string& name, dvrTestIOBoard& board,
                                                      int input) {
    cameras_.push_back(std::make_unique<dvrRecordingCamera>(&board));
    cameras_.back()->setName(name);
    cameras_.back()->attach(input);
    return *cameras_.back();
}

std::vector<std::string> dvrTestRuleEnvironment::takeCommands() {
    std::lock_guard<std::mutex> guard(commandLock_);
    // Swaps in an empty list under the lock, so commands recorded meanwhile land in the next take.
    return std::exchange(commands_, {});
}
