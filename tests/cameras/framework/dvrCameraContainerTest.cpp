/*
 * Tests the camera container on its own, without a core. It covers the checks addCamera makes, the
 * work deleteCamera and deleteAll do on a board's inputs and windows, the name and board-input
 * lookups, and initialising, starting and stopping every camera. The fixture registers the
 * recording camera kind for this board type, creates a console and answers its CloseWindow command
 * by recording the arguments, so the tests can see which windows a deletion closes. Every camera
 * is deleted in TearDown, before the console goes and the kind is unregistered.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cameras/dvrCameraContainer.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrSettingSet.h"
#include "tests/support/cameras/dvrRecordingBoard.h"
#include "tests/support/cameras/dvrRecordingCamera.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

constexpr int type = dvrRecordingBoard::cameraType;

class dvrCameraContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dvrCameraContainer::registerKind(
            type, [](dvrBoard* board) { return std::make_unique<dvrRecordingCamera>(board); });
        console = dvrConsole::create();
        // Each CloseWindow call is kept as its first two arguments, for example "camera Gate".
        console->setHandler("CloseWindow", [this](const dvrCommand& c) {
            closed.push_back(c.argument(0) + " " + c.argument(1));
            return 1;
        });
    }
    void TearDown() override {
        // The cameras go first, while the console that their deletion sends CloseWindow to still
        // exists.
        cameras.deleteAll();
        dvrConsole::destroy();
        dvrCameraContainer::unregisterKind(type);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> list;
        for (dvrCamera* camera : cameras.cameras())
            list.push_back(camera->getName());
        return list;
    }

    dvrCapturedLog log;
    dvrConsole* console = nullptr;
    std::vector<std::string> closed;
    // Members are destroyed in reverse order, so cameras is destroyed before either board.
    dvrRecordingBoard board;
    dvrRecordingBoard other;
    dvrCameraContainer cameras;
};

TEST_F(dvrCameraContainerTest, AddRefusesWhatCannotBeACamera) {
    // Gate holds input 1 on board, so that the first case below meets an input already taken.
    ASSERT_EQ(cameras.addCamera(type, 1, "Gate", &board), 1);
    struct Case {
        int cameraType;
        int input;
        std::string name;
        dvrBoard* board;
        const char* logged;
    } cases[] = {
        {type, 1, "Taken", &board, nullptr},
        {type, -1, "Negative", &board, nullptr},
        {type, 4, "Outside", &board, nullptr},
        {type, 0, "NoBoard", nullptr, nullptr},
        {55, 0, "Unknown", &board, "[CAMERA] Unhandled camera type 55 in dvrCameraContainer::addCamera!"},
        {type, 0, "", &board, "[CAMERA] Camera name `' cannot be used.\n"},
        {type, 0, std::string(32, 'n'), &board, nullptr},
        {type, 0, "Two words", &board, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        EXPECT_EQ(cameras.addCamera(c.cameraType, c.input, c.name, c.board), 0);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.all();
        }
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"Gate"}));
    // The refused cameras gave nothing back that was not theirs and closed no window.
    EXPECT_TRUE(board.isInputInUse(1));
    EXPECT_FALSE(board.isInputInUse(0));
    EXPECT_TRUE(closed.empty());
}

TEST_F(dvrCameraContainerTest, DeletingACameraReleasesItsInputAndClosesItsWindows) {
    cameras.addCamera(type, 0, "Gate", &board);
    cameras.addCamera(type, 1, "Yard", &board);
    cameras.findCamera("Yard")->getSettings()->setInt("noclosewindow", 1);
    EXPECT_FALSE(cameras.deleteCamera("Nothing"));
    // Names are matched without regard to case, so "GATE" deletes Gate.
    EXPECT_TRUE(cameras.deleteCamera("GATE"));
    EXPECT_TRUE(cameras.deleteCamera(cameras.findCamera("Yard")));
    // Yard's noclosewindow setting keeps its window open, so only Gate's is closed.
    EXPECT_EQ(closed, (std::vector<std::string>{"camera Gate"}));
    EXPECT_FALSE(board.isInputInUse(0));
    EXPECT_FALSE(board.isInputInUse(1));
    EXPECT_EQ(cameras.count(), 0u);
    // The inputs can be taken again.
    EXPECT_EQ(cameras.addCamera(type, 0, "Again", &board), 1);
}

TEST_F(dvrCameraContainerTest, LookupsByNameAndByBoardInput) {
    cameras.addCamera(type, 0, "Cam10", &board);
    cameras.addCamera(type, 1, "Cam1", &board);
    cameras.addCamera(type, 0, "Other", &other);
    // "cam1" is also a prefix of Cam10, yet an exact match is preferred, so Cam1 is found.
    EXPECT_EQ(cameras.findCamera("cam1")->getName(), "Cam1");
    // A name that is only a prefix finds the first camera added whose name begins with it, here
    // Cam10.
    EXPECT_EQ(cameras.findCamera("Cam")->getName(), "Cam10");
    EXPECT_EQ(cameras.findCamera("Oth")->getName(), "Other");
    EXPECT_EQ(cameras.findCamera("Missing"), nullptr);
    EXPECT_EQ(cameras.findCameraAt(other.getId(), 0)->getName(), "Other");
    EXPECT_EQ(cameras.findCameraAt(board.getId(), 1)->getName(), "Cam1");
    // Input 2 on board holds no camera, and -1 is no board's id, so both lookups find nothing.
    EXPECT_EQ(cameras.findCameraAt(board.getId(), 2), nullptr);
    EXPECT_EQ(cameras.findCameraAt(-1, 0), nullptr);
    EXPECT_EQ(cameras.camerasOf(&board).size(), 2u);
    EXPECT_EQ(cameras.findCamera("Cam1")->getBoardId(), board.getId());
}

TEST_F(dvrCameraContainerTest, InitStartAndStopAll) {
    cameras.addCamera(type, 0, "Gate", &board);
    cameras.addCamera(type, 1, "Yard", &board);
    // The board is started before its cameras are initialised and started.
    board.start();
    EXPECT_TRUE(cameras.initAll());
    EXPECT_TRUE(cameras.startAll());
    for (dvrCamera* camera : cameras.cameras())
        EXPECT_TRUE(camera->isStarted());
    EXPECT_TRUE(cameras.stopAll());
    for (dvrCamera* camera : cameras.cameras())
        EXPECT_FALSE(camera->isStarted());
    std::vector<std::string> inputCalls;
    for (const std::string& call : board.journal())
        if (call.find("Input") != std::string::npos)
            inputCalls.push_back(call);
    // Inputs are started and stopped in the order that the cameras were added.
    EXPECT_EQ(inputCalls,
              (std::vector<std::string>{"startInput 0", "startInput 1", "stopInput 0", "stopInput 1"}));
}

TEST_F(dvrCameraContainerTest, InitAllStopsAtTheFirstCameraThatFails) {
    // A camera whose board is gone cannot be initialised.
    auto doomed = std::make_unique<dvrRecordingBoard>();
    cameras.addCamera(type, 0, "Gate", &board);
    // Orphan takes input 0 on a board of its own, so it does not clash with Gate.
    cameras.addCamera(type, 0, "Orphan", doomed.get());
    cameras.addCamera(type, 1, "Yard", &board);
    // The board is destroyed while Orphan still points at it, and initialisation must find that
    // out rather than use the pointer.
    doomed.reset();
    log.clear();
    EXPECT_FALSE(cameras.initAll());
    EXPECT_TRUE(log.contains("Camera Orphan init failed!")) << log.all();
    EXPECT_EQ(cameras.findCamera("Orphan")->getBoard(), nullptr);
}

TEST_F(dvrCameraContainerTest, DeleteAllReportsWhetherAnythingWent) {
    // With no cameras, deleteAll has nothing to delete and reports false.
    EXPECT_FALSE(cameras.deleteAll());
    cameras.addCamera(type, 0, "Gate", &board);
    cameras.addCamera(type, 1, "Yard", &board);
    EXPECT_TRUE(cameras.deleteAll());
    EXPECT_EQ(cameras.count(), 0u);
    EXPECT_FALSE(board.isInputInUse(0));
    // Both cameras ask to close their windows, since neither sets noclosewindow.
    EXPECT_EQ(closed.size(), 2u);
}

} // namespace
