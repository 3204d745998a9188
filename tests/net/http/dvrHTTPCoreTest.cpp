/*
 * Runs the snapshot server inside a real core driven only by console commands. A pattern board
 * with two cameras is registered and added, then the single httpserver card is set to an ephemeral
 * loopback port. The server listens only between start and stop. Its camera numbers follow the
 * core's list as it stood at the last refresh: an added camera appears only after refresh, while a
 * deleted one answers "not found" at once.
 */
#include <gtest/gtest.h>

#include "cameras/dvrCameraContainer.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrCore.h"
#include "net/http/dvrBoard_httpServer.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/net/dvrPatternCamera.h"

namespace {

// The snapshot server as the core runs it: added by its type word, started with capture, serving
// the core's cameras while they are added and deleted.
class dvrHTTPCoreTest : public ::testing::Test {
protected:
    // The pattern kinds are registered before the console and core exist so that addcard pattern
    // and addcamera can build them; TearDown unregisters them only after the core is destroyed.
    void SetUp() override {
        dvrBoardContainer::registerKind("pattern", [] { return std::make_unique<dvrPatternBoard>(); });
        dvrCameraContainer::registerKind(dvrPatternBoard::cameraType,
                                         [](dvrBoard* board) { return std::make_unique<dvrPatternCamera>(board); });
        console = dvrConsole::create();
        dvrGlobalSettings::create();
        dvrGlobalSettings::applyDefaults();
        core = dvrCore::create();
        core->registerCommands(*console);
        console->run("addcard pattern P");
        console->run("addcamera P 0 Gate");
        console->run("addcamera P 1 Yard");
        // run returns 1 when the card is added; the second httpserver card in
        // OnlyOneServerBoardExists gets 0.
        ASSERT_EQ(console->run("addcard httpserver HTTPServer"), 1);
        // Port 0 lets the system pick a free port when capture starts, and port() reads back the
        // one chosen.
        console->run("set board HTTPServer port int 0");
        console->run("set board HTTPServer address string 127.0.0.1");
    }
    void TearDown() override {
        dvrCore::destroy();
        dvrGlobalSettings::destroy();
        dvrConsole::destroy();
        dvrBoardContainer::unregisterKind("pattern");
        dvrCameraContainer::unregisterKind(dvrPatternBoard::cameraType);
    }

    // Gives 0 both when the board is missing and while the server is not started, as the checks
    // before start and after stop rely on.
    int port() const {
        auto* server = dynamic_cast<dvrBoard_httpServer*>(core->findBoard("HTTPServer"));
        return server ? server->listeningPort() : 0;
    }
    void paint(const char* name) {
        static_cast<dvrPatternCamera*>(core->findCamera(name))->paint({200, 0, 0}, {0, 0, 200});
    }

    dvrCapturedLog log;
    dvrConsole* console = nullptr;
    dvrCore* core = nullptr;
};

TEST_F(dvrHTTPCoreTest, OnlyOneServerBoardExists) {
    EXPECT_EQ(console->run("addcard httpserver Second"), 0);
    EXPECT_TRUE(log.contains("Cannot add 2 or more boards of type `httpserver'"));
    EXPECT_EQ(core->findBoard("HTTPServer")->getTypeName(), "httpserver");
}

TEST_F(dvrHTTPCoreTest, ServesTheCoreCamerasWhileCaptureRuns) {
    EXPECT_EQ(port(), 0);
    ASSERT_EQ(console->run("start"), 1);
    ASSERT_GT(port(), 0);
    paint("Gate");
    paint("Yard");
    // Numbers start at 1 in the core's order, so 2 is Yard and 3 lies past the two cameras.
    EXPECT_EQ(dvrHTTPExchange::get(port(), "/camera/2").status, 200);
    EXPECT_EQ(dvrHTTPExchange::get(port(), "/camera/3").body, "[HTTP] Error: Invalid camera.\r\n");

    // A camera added while capture runs appears with the next refresh.
    console->run("addcamera P 2 Door");
    paint("Door");
    console->run("refresh");
    EXPECT_EQ(dvrHTTPExchange::get(port(), "/camera/3").status, 200);

    // A deleted one is gone at once; the numbers close up at the next refresh.
    console->run("delcamera Gate");
    EXPECT_EQ(dvrHTTPExchange::get(port(), "/camera/1").body, "[HTTP] Error: Camera not found.\r\n");
    console->run("refresh");
    EXPECT_EQ(dvrHTTPExchange::get(port(), "/camera/1").status, 200);
    EXPECT_EQ(dvrHTTPExchange::get(port(), "/camera/3").body, "[HTTP] Error: Invalid camera.\r\n");

    console->run("stop");
    EXPECT_EQ(port(), 0);
}

} // namespace
