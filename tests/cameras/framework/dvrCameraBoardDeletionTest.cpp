/*
 * Checks what happens to cameras when the boards under them are deleted, whether by the delcard
 * and delcards commands, directly through the board container, or at core shutdown. It also checks
 * that a saved configuration comes back unchanged. Each test starts from the same fixture:
 * recording board kinds and their camera kind are registered, the console, global settings and
 * core are created, two boards A and U get one camera each (Gate on A, Server on the unique board
 * U), and capture is started. TearDown destroys these in reverse order and unregisters the kinds
 * again.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cameras/dvrCameraContainer.h"
#include "core/config/dvrConfigurationWriter.h"
#include "core/console/dvrConsole.h"
#include "core/object/dvrEvents.h"
#include "core/object/dvrObserver.h"
#include "core/settings/dvrGlobalSettings.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrCore.h"
#include "tests/support/cameras/dvrRecordingBoard.h"
#include "tests/support/cameras/dvrRecordingCamera.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

// A recording board that reports itself as unique, so that shutdown treats it apart from board A.
class UniqueRecordingBoard : public dvrRecordingBoard {
public:
    bool isUnique() const override { return true; }
    std::string getTypeName() const override { return "UniqueRecording"; }
};

// Boards go away through the core while cameras sit on them; no camera may keep a pointer to a
// deleted board (the sanitizer builds catch any use of one).
class dvrCameraBoardDeletionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kinds are registered before the console commands that name them, and unregistered in
        // TearDown so that no factory outlives the test.
        dvrBoardContainer::registerKind("recording", [] { return std::make_unique<dvrRecordingBoard>(); });
        dvrBoardContainer::registerKind("uniquerecording",
                                        [] { return std::make_unique<UniqueRecordingBoard>(); });
        dvrCameraContainer::registerKind(dvrRecordingBoard::cameraType, [](dvrBoard* board) {
            return std::make_unique<dvrRecordingCamera>(board);
        });
        console = dvrConsole::create();
        dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
        // The core is created after the settings and then registers its commands with the console,
        // so that the addcard, addcamera and start lines below can run.
        core = dvrCore::create();
        core->registerCommands(*console);
        console->run("addcard recording A");
        console->run("addcard uniquerecording U");
        console->run("addcamera A 0 Gate");
        console->run("addcamera U 0 Server");
        console->run("start");
    }
    void TearDown() override {
        dvrCore::destroy();
        dvrGlobalSettings::destroy();
        dvrConsole::destroy();
        dvrBoardContainer::unregisterKind("recording");
        dvrBoardContainer::unregisterKind("uniquerecording");
        dvrCameraContainer::unregisterKind(dvrRecordingBoard::cameraType);
    }

    // The log is declared first, so it captures everything the fixture does, including SetUp.
    dvrCapturedLog log;
    dvrConsole* console = nullptr;
    dvrCore* core = nullptr;
};

TEST_F(dvrCameraBoardDeletionTest, DelCardTakesTheBoardsCamerasWithIt) {
    ASSERT_TRUE(core->isCapturing());
    // run returns 1 when a command succeeds.
    EXPECT_EQ(console->run("delcard A"), 1);
    EXPECT_EQ(core->findCamera("Gate"), nullptr);
    // Deleting a board stops capture, and the remaining cameras must be running again afterwards.
    EXPECT_TRUE(core->findCamera("Server")->isStarted()); // capture came back for the rest
}

TEST_F(dvrCameraBoardDeletionTest, ABoardDeletedUnderACameraLeavesItDetached) {
    console->run("stop");
    dvrCamera* gate = core->findCamera("Gate");
    // Going around the console, this deletion gives the core no chance to delete Gate, so the
    // camera must detach itself instead.
    ASSERT_TRUE(core->boards().deleteBoard("A"));
    EXPECT_EQ(gate->getBoard(), nullptr);
    EXPECT_EQ(gate->getInput(), -1);
    EXPECT_FALSE(gate->isStarted());
    // A detached camera is still found at board -1, input -1.
    EXPECT_EQ(core->findCameraAt(-1, -1), gate);

    // The detached camera is still a camera: it cannot capture, and it can be deleted.
    log.clear();
    EXPECT_EQ(console->run("start"), 1);
    EXPECT_TRUE(log.contains("Camera Gate init failed!")) << log.all();
    EXPECT_EQ(console->run("delcamera Gate"), 1);
}

// Remembers which board a camera still pointed at when it was destroyed.
class BoardAtDestruction : public dvrObserver {
public:
    // Observation stops when the observer is destroyed, so a camera that outlives it will not
    // notify a dead object.
    ~BoardAtDestruction() override { stopObserving(); }
    void onNotify(dvrNotifier* notifier, std::uint32_t events) override {
        // The base observer is told first, so its own bookkeeping for a destroyed notifier runs as
        // well.
        dvrObserver::onNotify(notifier, events);
        if (events & dvrEvent::destroyed) {
            destroyed = true;
            // The notifier is known to be a camera here, since only cameras are observed. It is
            // cast through dvrObject to reach dvrCamera.
            board = static_cast<dvrCamera*>(static_cast<dvrObject*>(notifier))->getBoard();
        }
    }
    bool destroyed = false;
    dvrBoard* board = nullptr;
};

TEST_F(dvrCameraBoardDeletionTest, ShutDownDeletesUniqueBoardsBeforeTheirCameras) {
    BoardAtDestruction server;
    BoardAtDestruction gate;
    core->findCamera("Server")->addObserver(&server, dvrEvent::destroyed);
    core->findCamera("Gate")->addObserver(&gate, dvrEvent::destroyed);
    dvrCore::destroy();
    // The core is already gone, so the pointer is cleared to show that the fixture's core no
    // longer exists.
    core = nullptr;
    ASSERT_TRUE(server.destroyed);
    EXPECT_EQ(server.board, nullptr); // its unique board had already gone
    ASSERT_TRUE(gate.destroyed);
    EXPECT_NE(gate.board, nullptr); // board A outlives its camera
}

TEST_F(dvrCameraBoardDeletionTest, SavedCamerasComeBackIdentical) {
    for (const char* line :
         {"set camera Gate framerate int 12", "set camera Gate framerate_c int 8",
          "set camera Gate resolution int 1", "set camera Gate format int 3", "set camera Gate codec int 5",
          "set camera Gate recordbyrule string Door open", "set camera Gate mask2 string 0011",
          "set camera Gate domepresetname3 string Gate view", "set camera Gate mot_tol int 20",
          "set camera Server group int 2"})
        EXPECT_EQ(console->run(line), 1) << line;
    // compose writes out the whole configuration as setting lines, the same text that runText
    // reads back.
    std::string saved = dvrConfigurationWriter::compose();
    // A string value with a space must be written whole, to the end of the line.
    EXPECT_NE(saved.find("set camera Gate recordbyrule string Door open\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("set camera Gate framerate_c int 8\n"), std::string::npos) << saved;

    TearDown();
    // The fixture is rebuilt from nothing. delcards then removes the boards and cameras that SetUp
    // adds, so that only the saved text builds the new state.
    SetUp();
    console->run("delcards");
    console->runText(saved);
    EXPECT_EQ(dvrConfigurationWriter::compose(), saved);
}

TEST_F(dvrCameraBoardDeletionTest, DelCardsLeavesNoCameraBehind) {
    EXPECT_EQ(console->run("delcards"), 1);
    EXPECT_EQ(core->cameras().count(), 0u);
    // Deleting every board must also take every camera, whichever board it was on.
    EXPECT_EQ(core->boards().count(), 0u);
}

} // namespace
