#include <gtest/gtest.h>

#include "cameras/dvrCameraContainer.h"
#include "cameras/network/dvrCamera_network.h"
#include "core/users/dvrUserList.h"
#include "devices/dvrBoardContainer.h"
#include "devices/network/dvrBoard_http.h"
#include "engine/dvrDeviceKinds.h"
#include "net/status/dvrStatusPublication.h"
#include "tests/support/core/dvrCapturedLog.h"

TEST(dvrNetworkCameraKindsTest, TheBuildOffersTheNetworkBoardAndItsCameras) {
    dvrCapturedLog log;
    dvrBoardContainer boards;
    dvrCameraContainer cameras;
    dvrStatusPublication status;
    dvrUserList users;
    dvrDeviceKinds::registerAll(boards, cameras, status, users);
    ASSERT_EQ(boards.addBoard("network", "Street"), 1);
    dvrBoard* board = boards.findBoard("Street");
    ASSERT_NE(dynamic_cast<dvrBoard_http*>(board), nullptr);
    EXPECT_EQ(board->getTypeName(), "Network");
    ASSERT_EQ(cameras.addCamera(board->getCameraType(7), 7, "Corner", board), 1);
    EXPECT_EQ(cameras.addCamera(board->getCameraType(8), 8, "Outside", board), 0) << "eight inputs";
    EXPECT_NE(dynamic_cast<dvrCamera_network*>(cameras.findCamera("Corner")), nullptr);
    cameras.deleteAll();
}
