#include <gtest/gtest.h>

#include "cameras/network/dvrCamera_network.h"
#include "devices/network/dvrBoard_http.h"
#include "tests/support/engine/dvrRegisteredKinds.h"

TEST(dvrNetworkCameraKindsTest, TheBuildOffersTheNetworkBoardAndItsCameras) {
    dvrRegisteredKinds kinds;
    dvrBoardContainer& boards = kinds.boards;
    dvrCameraContainer& cameras = kinds.cameras;
    ASSERT_EQ(boards.addBoard("network", "Street"), 1);
    dvrBoard* board = boards.findBoard("Street");
    ASSERT_NE(dynamic_cast<dvrBoard_http*>(board), nullptr);
    EXPECT_EQ(board->getTypeName(), "Network");
    ASSERT_EQ(cameras.addCamera(board->getCameraType(7), 7, "Corner", board), 1);
    EXPECT_EQ(cameras.addCamera(board->getCameraType(8), 8, "Outside", board), 0) << "eight inputs";
    EXPECT_NE(dynamic_cast<dvrCamera_network*>(cameras.findCamera("Corner")), nullptr);
}
