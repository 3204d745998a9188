/*
 * Checks the MPEG-4 video server camera's settings and how they reach its board, without any
 * network traffic. The tests cover the connection fields, the kind defaults, a kept old model
 * value and the fixed picture size. They also cover behaviour with no address and the activate
 * command. The last test checks that the build offers this board kind and that its inputs end at
 * 63.
 */
#include <gtest/gtest.h>

#include <string>

#include "cameras/dvrCameraContainer.h"
#include "cameras/image/dvrImage.h"
#include "cameras/vivotek/dvrCamera_mpeg4_vivotek.h"
#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/dvrBoardContainer.h"
#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"
#include "tests/support/engine/dvrRegisteredKinds.h"

namespace {

class dvrVivotekCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(camera.attach(5));
        camera.setName("Gate");
    }
    // Sends a console set line to the camera named Gate in the fixture and returns applySet's
    // result.
    int set(const std::string& line) { return camera.applySet(dvrCommand::parse("set camera Gate " + line)); }

    dvrBoard_mpeg4_vivotek board;
    dvrCamera_mpeg4_vivotek camera{&board};
};

TEST_F(dvrVivotekCameraTest, ConnectionSettingsReachTheBoard) {
    set("host string 10.1.2.3");
    set("port string 8080");
    set("username string viewer");
    set("password string se cret");
    set("channel int 40");
    dvrVivotekParameters parameters = board.connectionParameters(5);
    EXPECT_EQ(parameters.host, "10.1.2.3");
    EXPECT_EQ(parameters.port, 8080);
    EXPECT_EQ(parameters.username, "viewer");
    EXPECT_EQ(parameters.password, "se cret");
    // Channel 40 is above the setting's range, so it is stored as 32 on the camera and the board
    // gets 32 too.
    EXPECT_EQ(parameters.channel, 32) << "the slider's range holds";
    EXPECT_EQ(camera.getSettings()->getInt("channel"), 32);
    // The shown URL is built from the host, the port and the clamped channel.
    EXPECT_EQ(parameters.target().shownUrl, "http://10.1.2.3:8080/mpeg4?channel=32");
}

TEST_F(dvrVivotekCameraTest, KindDefaults) {
    const dvrSettingSet* s = camera.getSettings();
    EXPECT_EQ(s->getInt("streaming"), 0) << "the capture thread compresses";
    EXPECT_EQ(s->getInt("wd_override"), -1);
    EXPECT_EQ(s->getInt("format"), 2);
    EXPECT_FALSE(camera.supportsFormat(3));
    EXPECT_EQ(camera.resolutionCount(), 2);
    int model = s->find("model");
    ASSERT_GE(model, 0);
    ASSERT_EQ(s->choiceCount(model), 1);
    EXPECT_EQ(s->choiceText(model, 0), "MPEG-4 network source");
    EXPECT_EQ(board.connectionParameters(5).channel, 6)
        << "an input keeps its own channel until one is chosen";
}

TEST_F(dvrVivotekCameraTest, AModelOfAnOldConfigurationIsKept) {
    set("model int 7");
    EXPECT_EQ(camera.getSettings()->getInt("model"), 7);
    set("model int 0");
    EXPECT_EQ(board.connectionParameters(5).type, "MPEG-4 network source");
}

TEST_F(dvrVivotekCameraTest, EveryPictureIs352By288WhateverTheResolution) {
    // Init is run after each resolution is set. The image lock is held while the image is read and
    // released at the end of each pass.
    for (int resolution : {0, 1}) {
        set("resolution int " + std::to_string(resolution));
        ASSERT_TRUE(camera.init());
        std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
        ASSERT_NE(camera.getImage(), nullptr);
        EXPECT_EQ(camera.getImage()->width(), 352);
        EXPECT_EQ(camera.getImage()->height(), 288);
        EXPECT_EQ(camera.getImage()->format(), 2);
    }
}

TEST_F(dvrVivotekCameraTest, WithoutAnAddressNothingConnects) {
    board.start();
    ASSERT_TRUE(camera.init());
    camera.start();
    // With no host set, start ends at noConnection, the board input stays idle, and waitForFrame
    // gives up after 50 ms.
    EXPECT_EQ(camera.getStatus(), dvrCamera::noConnection);
    EXPECT_EQ(board.inputState(5), dvrBoard_mpeg4_vivotek::InputState::idle);
    EXPECT_FALSE(camera.waitForFrame(50));
    camera.stop();
}

TEST_F(dvrVivotekCameraTest, ActivateStartsTheCameraAndGoesBackToZero) {
    board.start();
    set("host string 127.0.0.1:1");
    ASSERT_TRUE(camera.init());
    set("activate int 1");
    EXPECT_TRUE(camera.isStarted());
    EXPECT_EQ(camera.getSettings()->getInt("activate"), 0);
    camera.stop();
}

} // namespace

TEST(dvrVivotekCameraKinds, TheBuildOffersTheVideoServerAndItsCameras) {
    dvrRegisteredKinds kinds;
    dvrBoardContainer& boards = kinds.boards;
    dvrCameraContainer& cameras = kinds.cameras;
    ASSERT_EQ(boards.addBoard("vivotek", "Servers"), 1);
    dvrBoard* board = boards.findBoard("Servers");
    ASSERT_NE(dynamic_cast<dvrBoard_mpeg4_vivotek*>(board), nullptr);
    // addCamera returns 1 on success and 0 when it refuses. Input 63 is accepted and 64 refused,
    // so the inputs end at 63.
    ASSERT_EQ(cameras.addCamera(board->getCameraType(63), 63, "Last", board), 1);
    EXPECT_EQ(cameras.addCamera(board->getCameraType(64), 64, "Beyond", board), 0) << "inputs 0-63";
    EXPECT_NE(dynamic_cast<dvrCamera_mpeg4_vivotek*>(cameras.findCamera("Last")), nullptr);
}
