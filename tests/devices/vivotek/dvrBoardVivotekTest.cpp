#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/devices/dvrSilentListener.h"

namespace {

TEST(dvrBoardVivotek, InputsAreZeroToSixtyThree) {
    dvrBoard_mpeg4_vivotek board;
    EXPECT_EQ(board.getInputCount(), 64);
    EXPECT_EQ(board.getCameraType(0), 12);
    EXPECT_EQ(board.getTypeName(), "vivotek");
    struct Case {
        int input;
        bool accepted;
    };
    for (Case c : {Case{0, true}, Case{63, true}, Case{64, false}, Case{-1, false}, Case{255, false}}) {
        EXPECT_EQ(board.setConnectionParameter(c.input, "host", "h"), c.accepted) << c.input;
        EXPECT_EQ(board.stopInput(c.input), c.accepted) << c.input;
    }
    EXPECT_FALSE(board.startInput(64));
    EXPECT_FALSE(board.reserveInput(64));
}

TEST(dvrBoardVivotek, ParameterRecordsStartWithTheirOwnChannel) {
    dvrBoard_mpeg4_vivotek board;
    EXPECT_EQ(board.connectionParameters(0).channel, 1);
    EXPECT_EQ(board.connectionParameters(9).channel, 10);
    EXPECT_EQ(board.connectionParameters(9).port, 80);
}

TEST(dvrBoardVivotek, AnInputWithoutAUsableAddressIsNotStarted) {
    dvrBoard_mpeg4_vivotek board;
    EXPECT_FALSE(board.startInput(2));
    EXPECT_EQ(board.inputState(2), dvrBoard_mpeg4_vivotek::InputState::idle);
    board.setConnectionParameter(2, "host", "ftp://h/x");
    EXPECT_FALSE(board.startInput(2));
}

TEST(dvrBoardVivotek, AttemptsBackOffAfterFailures) {
    dvrCapturedLog log;
    dvrBoard_mpeg4_vivotek board;
    int port = 0;
    {
        // A port nobody listens on: every attempt is refused at once.
        dvrSilentListener closed;
        port = closed.port();
    }
    board.setConnectionParameter(4, "host", "127.0.0.1:" + std::to_string(port));
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(board.startInput(4));
    ASSERT_TRUE(eventually([&] { return board.connectAttempts(4) >= 3; }));
    // Pauses of 1 s and then 2 s lie between the first and the third attempt.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2900));
    EXPECT_EQ(board.inputState(4), dvrBoard_mpeg4_vivotek::InputState::waiting);
    board.stopInput(4);
    EXPECT_EQ(log.count("[BOARD] Video server input 5: connect"), 1u) << "one message per outage:\n"
                                                                      << log.all();
}

} // namespace
