#include <gtest/gtest.h>

#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"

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

} // namespace
