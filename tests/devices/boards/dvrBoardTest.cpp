/*
 * Tests behaviour every board inherits, through RecordingBoard, which has four inputs, two digital
 * outputs and one analog output. Its hardware hooks append a line to calls, and its signal array
 * decides hasSignal. The tests cover default settings and ids, the reactions of set lines (enable,
 * DIO_on, DIO_off, TVn, ID), input reservation, the free-input list, per-input tables, signal
 * change reports and the watchdog tick.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/dvrBoard.h"

namespace {

// A board with four inputs, two digital outputs and one analog output that records what it is
// asked to do.
class RecordingBoard : public dvrBoard {
public:
    int getInputCount() const override { return 4; }
    int getDigitalOutputCount() const override { return 2; }
    int getAnalogOutputCount() const override { return 1; }
    std::string getTypeName() const override { return "Recording"; }
    // The comma operator records the call and then returns true.
    bool open() override { return calls.push_back("open"), true; }
    bool close() override { return calls.push_back("close"), true; }
    int setDigitalOutput(int index, bool on) override {
        calls.push_back("DO" + std::to_string(index) + (on ? " on" : " off"));
        return 1;
    }
    bool setAnalogOutput(int output, int input) override {
        calls.push_back("TV" + std::to_string(output) + "=" + std::to_string(input));
        return true;
    }
    bool hasSignal(int input) override { return signal[input]; }
    int watchdogEnable(int seconds) override { return calls.push_back("wd " + std::to_string(seconds)), 1; }
    int watchdogDisable() override { return calls.push_back("wd off"), 1; }

    std::vector<std::string> calls;
    bool signal[4] = {true, true, true, true};
};

TEST(dvrBoardTest, SettingsAndIdentity) {
    RecordingBoard board;
    dvrSettingSet* settings = board.getSettings();
    // A new board's settings carry scope "board", object name "temporary" and defaults such as
    // videostd 1 and the small card icon. The board id is mirrored in the "ID" setting.
    EXPECT_EQ(settings->scope(), "board");
    EXPECT_EQ(settings->objectName(), "temporary");
    EXPECT_EQ(settings->getInt("videostd"), 1);
    EXPECT_EQ(settings->getText("icon"), "/card_icon_small.png");
    EXPECT_EQ(board.getId(), settings->getInt("ID"));
    EXPECT_GE(board.getId(), 0);
    EXPECT_LE(board.getId(), 255);

    RecordingBoard next;
    // Each new board takes the next id, wrapping at 256, so a board with id 255 is followed by one
    // with id 0.
    EXPECT_EQ(next.getId(), (board.getId() + 1) % 256);
}

TEST(dvrBoardTest, SetReactionsActWithoutBeingStored) {
    RecordingBoard board;
    struct Case {
        const char* line;
        std::vector<std::string> calls;
    } cases[] = {
        {"set board b enable int 1", {"open"}},
        {"set board b ENABLE int 0", {"close"}},
        {"set board b DIO_on int 1", {"DO1 on"}},
        {"set board b DIO_off int 0", {"DO0 off"}},
        {"set board b DIO_on int 2", {}},  // past the last output
        {"set board b DIO_on int -1", {}}, // negative
        {"set board b TV0 int 3", {"TV0=3"}},
        {"set board b TV1 int 3", {}},  // the board has one analog output
        {"set board b TV0 int 4", {}},  // no such input
        {"set board b TV0 int -2", {}}, // negative input
        {"set board b enable string 1", {}},
    };
    for (const Case& c : cases) {
        board.calls.clear();
        // applySet returns 1 for every one of these lines, even those it ignores. For DIO_on and
        // DIO_off the value is the output index, and for TVn it is the input routed to analog
        // output n. Indexes outside the board's counts and a value that is not an int cause no
        // call.
        EXPECT_EQ(board.applySet(dvrCommand::parse(c.line)), 1);
        EXPECT_EQ(board.calls, c.calls) << c.line;
    }
    // Reaction keys only trigger hardware calls; find returning -1 shows they were never stored as
    // settings.
    for (const char* key : {"enable", "DIO_on", "DIO_off", "TV0"})
        EXPECT_EQ(board.getSettings()->find(key), -1) << key;
}

TEST(dvrBoardTest, IdLinesSetTheBoardIdWithinItsRange) {
    RecordingBoard board;
    struct Case {
        const char* value;
        int id;
    } cases[] = {{"7", 7}, {"0", 0}, {"255", 255}, {"256", 255}, {"-3", 0}};
    for (const Case& c : cases) {
        board.applySet(dvrCommand::parse(std::string("set board b ID int ") + c.value));
        EXPECT_EQ(board.getId(), c.id) << c.value;
        EXPECT_EQ(board.getSettings()->getInt("ID"), c.id) << c.value;
    }
}

TEST(dvrBoardTest, InputsAreReservedOnceAndWithinBounds) {
    RecordingBoard board;
    // An input can be reserved only once and only within 0..3. releaseInput needs an input that is
    // currently reserved, after which it can be reserved again.
    EXPECT_TRUE(board.reserveInput(0));
    EXPECT_FALSE(board.reserveInput(0));
    EXPECT_TRUE(board.reserveInput(3));
    for (int outside : {4, -1, 255, 256, 100000})
        EXPECT_FALSE(board.reserveInput(outside)) << outside;
    EXPECT_FALSE(board.releaseInput(1)); // not in use
    EXPECT_TRUE(board.releaseInput(0));
    EXPECT_TRUE(board.reserveInput(0));
    for (int outside : {4, -1})
        EXPECT_FALSE(board.releaseInput(outside));
}

TEST(dvrBoardTest, FreeInputsNameTheTypeAndTheInputFromOne) {
    RecordingBoard board;
    board.reserveInput(1);
    // Unreserved inputs are listed in order, and the text numbers them from one: input 0 is "[1]"
    // and input 2 is "[3]". Reserved input 1 is skipped, leaving three of four.
    std::vector<dvrFreeInput> free = board.listFreeInputs();
    ASSERT_EQ(free.size(), 3u);
    EXPECT_EQ(free[0].text, "Recording [1]");
    EXPECT_EQ(free[0].input, 0);
    EXPECT_EQ(free[1].text, "Recording [3]");
    EXPECT_EQ(free[1].input, 2);
}

TEST(dvrBoardTest, PerInputTablesIgnoreInputsOutOfRange) {
    RecordingBoard board;
    // In-range setters return the stored value, or true for the format. Out-of-range inputs return
    // 0 or false and store nothing, and reading one gives 0.
    EXPECT_EQ(board.setInputFramerate(2, 12), 12);
    EXPECT_EQ(board.inputFramerate(2), 12);
    EXPECT_EQ(board.setInputResolution(1, 3), 3);
    EXPECT_TRUE(board.setInputFormat(0, 7));
    EXPECT_EQ(board.inputFormat(0), 7);
    EXPECT_EQ(board.setInputFramerate(-1, 12), 0);
    EXPECT_EQ(board.setInputResolution(4, 1), 0);
    EXPECT_FALSE(board.setInputFormat(300, 2));
    EXPECT_EQ(board.inputFramerate(-1), 0);
}

TEST(dvrBoardTest, SignalChangesAreReportedOnceEach) {
    RecordingBoard board;
    struct Step {
        bool present;
        int change;
    } steps[] = {{true, 1}, {true, 0}, {false, -1}, {false, 0}, {true, 1}};
    // signalChange compares hasSignal with the last state it saw. The first present signal reports
    // 1, so the starting state counts as no signal. An unchanged state reports 0, and a loss
    // reports -1. Inputs out of range report 0.
    for (const Step& step : steps) {
        board.signal[2] = step.present;
        EXPECT_EQ(board.signalChange(2), step.change);
    }
    EXPECT_EQ(board.signalChange(64), 0);
    EXPECT_EQ(board.signalChange(-1), 0);
}

TEST(dvrBoardTest, WatchdogTickFollowsTheSettingsAtMostOnceASecond) {
    RecordingBoard board;
    // declareWatchdogSettings adds "watchdogtime" with a default of 60. Once "watchdog" is 1, a
    // tick calls watchdogEnable with that time, and a second tick in the same second does nothing.
    board.declareWatchdogSettings();
    EXPECT_EQ(board.getSettings()->getInt("watchdogtime"), 60);
    board.getSettings()->setInt("watchdog", 1);
    board.watchdogTick();
    board.watchdogTick(); // within the same second: nothing more
    EXPECT_EQ(board.calls, std::vector<std::string>{"wd 60"});
}

} // namespace
