/*
 * Builds and tears down a live remote server for the tests that share dvrServerTest, and provides
 * helpers to inspect the frames they receive. SetUp registers a pattern board and camera and
 * creates the console, global settings and core in that order. It then configures two cameras,
 * users and a server board on loopback, and starts a thread that keeps calling the server's
 * update. TearDown stops that thread before destroying the singletons. The free functions turn
 * received frame payloads into an MPEG-4 stream and check it with ffmpeg.
 */
#include "tests/net/remote/dvrServerFixture.h"

#include <chrono>
#include <fstream>

#include "cameras/dvrCameraContainer.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrCore.h"
#include "net/remote/dvrBoard_server.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/net/dvrPatternCamera.h"

void dvrServerTest::SetUp() {
    // The kinds must be registered before "addcard pattern" runs, and TearDown removes them so
    // later tests do not see them.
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
    // Yard goes into group 2, which only bob is given below, so the tests can compare alice and
    // bob on the same camera.
    console->run("set camera Yard group int 2");
    console->run("adduser admin secret");
    for (const char* user : {"alice", "bob"}) {
        console->run(std::string("adduser ") + user + " secret");
        console->run(std::string("set user ") + user + " c_remote int 1");
    }
    console->run("set user bob group2 int 1");
    // The run result must be 1 before the board is looked up and cast; if the server card could
    // not be added, the test stops here.
    ASSERT_EQ(console->run("addcard server Remote"), 1);
    // Port 0 lets the system choose a free port, which is why port() asks the server for the port
    // it actually bound.
    console->run("set board Remote port int 0");
    console->run("set board Remote address string 127.0.0.1");
    server = dynamic_cast<dvrBoard_server*>(core->findBoard("Remote"));
    ASSERT_NE(server, nullptr);
    // The timing has to be set before start so the server runs with it from the first connection.
    server->setTiming(timing);
    ASSERT_TRUE(server->start());
    // update is called about every 2ms from this thread for the whole test. It stops only when
    // TearDown sets stopRefresh.
    refresher = std::thread([this] {
        while (!stopRefresh)
            server->update(), std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
}

void dvrServerTest::TearDown() {
    // The refresher uses server, which the core owns, so it must be joined before
    // dvrCore::destroy.
    stopRefresh = true;
    if (refresher.joinable())
        refresher.join();
    // Destruction runs in reverse order of creation in SetUp.
    dvrCore::destroy();
    dvrGlobalSettings::destroy();
    dvrConsole::destroy();
    dvrBoardContainer::unregisterKind("pattern");
    dvrCameraContainer::unregisterKind(dvrPatternBoard::cameraType);
}

int dvrServerTest::port() const { return server->listeningPort(); }

// Each frame payload is a header line, then the frame bytes, then a 198-byte motion map. Only the
// frame bytes are appended. Payloads without a CRLF, or with 198 bytes or fewer after it, add
// nothing.
std::string streamOf(const std::vector<std::string>& payloads) {
    std::string stream;
    for (const std::string& payload : payloads) {
        std::size_t end = payload.find("\r\n");
        if (end == std::string::npos)
            continue;
        std::string data = payload.substr(end + 2);
        if (data.size() > 198)
            stream += data.substr(0, data.size() - 198);
    }
    return stream;
}

// An intra-coded picture has vop_coding_type 0.
bool isIntraFrame(const std::string& payload) {
    // 00 00 01 B6 is the MPEG-4 Visual VOP start code. The top two bits of the byte after it are
    // vop_coding_type, and the bounds check makes sure that byte exists.
    std::size_t vop = payload.find(std::string("\x00\x00\x01\xB6", 4));
    return vop != std::string::npos && vop + 4 < payload.size() &&
           (static_cast<unsigned char>(payload[vop + 4]) >> 6) == 0;
}

std::string decodeErrors(const std::vector<std::string>& payloads, const std::string& path) {
    std::ofstream(path, std::ios::binary) << streamOf(payloads);
    // ffmpeg reads the file as a raw m4v stream and decodes it into the null muxer, printing only
    // errors. Successful output is returned unchanged, while a nonzero exit status is prefixed to
    // the output.
    auto [status, output] = runShellCommand("ffmpeg -nostdin -v error -f m4v -i " + path + " -f null -");
    return status == 0 ? output : "ffmpeg ended with " + std::to_string(status) + ": " + output;
}
