#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cameras/sony/dvrCamera_sonyIP.h"
#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/sony/dvrBoard_sonyIP.h"
#include "tests/support/cameras/dvrTestMpeg4Stream.h"
#include "tests/support/cameras/dvrTestStreamServer.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"

// A Sony camera against the stream server on 127.0.0.1: its threads, status, time bounds and
// what it refuses to send.
namespace {

using Clock = std::chrono::steady_clock;

class dvrSonyCameraTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        frames_ = new std::vector<dvrTestMpeg4Frame>(dvrTestMpeg4Stream::encode(320, 240, 20, 10));
    }
    static void TearDownTestSuite() { delete frames_; }

    void SetUp() override {
        ASSERT_TRUE(camera.attach(0));
        set("host", "string", "127.0.0.1");
        set("port", "int", std::to_string(server.port()));
        set("user", "string", "admin");
        set("password", "string", "pa55word");
        set("m4resolution", "int", "320");
        ASSERT_TRUE(camera.init());
    }
    void TearDown() override { camera.stop(); }

    int set(const std::string& key, const std::string& type, const std::string& value) {
        return camera.applySet(dvrCommand::parse("set camera Dome " + key + " " + type + " " + value));
    }
    bool dome(const std::string& line) { return camera.domeCommand(dvrCommand::parse("dome Dome " + line)); }

    // The request lines that are commands, in order.
    std::vector<std::string> commands() const {
        std::vector<std::string> lines;
        for (const dvrTestStreamServer::Request& request : server.requests())
            if (request.line.find("/mpeg4") == std::string::npos)
                lines.push_back(request.line);
        return lines;
    }
    bool waitForCommands(std::size_t count) const {
        return eventually([&] { return commands().size() >= count; });
    }

    static std::vector<dvrTestMpeg4Frame>* frames_;
    dvrTestStreamServer server{*frames_, 10};
    dvrBoard_sonyIP board;
    dvrCamera_sonyIP camera{&board};
};
std::vector<dvrTestMpeg4Frame>* dvrSonyCameraTest::frames_ = nullptr;

TEST_F(dvrSonyCameraTest, WithoutAHostNothingStarts) {
    set("host", "string", "");
    camera.start();
    EXPECT_EQ(camera.getStatus(), dvrCamera::noConnection);
    EXPECT_FALSE(camera.isStarted());
    EXPECT_EQ(server.requestCount(), 0u);
    // A host that would change the URL's meaning is refused as well.
    set("host", "string", "127.0.0.1/x?System=reboot&");
    camera.start();
    EXPECT_EQ(camera.getStatus(), dvrCamera::noConnection);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(dvrSonyCameraTest, StatusFollowsTheStreamAndAnEndedStreamIsOpenedAgain) {
    camera.start();
    EXPECT_EQ(camera.getStatus(), dvrCamera::connecting);
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::imagesArriving; }));
    EXPECT_EQ(camera.getImage()->width(), 320);
    EXPECT_EQ(camera.getImage()->height(), 240);
    EXPECT_TRUE(eventually([&] { return camera.statistics().framesGrabbed() > 0; }));

    server.setStreamAvailable(false);
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::waitingForImage; }));
    std::size_t before = server.requestCount();
    // Tried again every second meanwhile.
    ASSERT_TRUE(eventually([&] { return server.requestCount() >= before + 2; }));
    server.setStreamAvailable(true);
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::imagesArriving; }));
}

TEST_F(dvrSonyCameraTest, StartReturnsAtOnceAndStopEndsStalledRequestsWithinASecond) {
    server.setCgiMode(dvrTestStreamServer::CgiMode::stall);
    Clock::time_point began = Clock::now();
    camera.start();
    EXPECT_LT(Clock::now() - began, std::chrono::milliseconds(500));
    // The init command hangs in the server; the stream waits behind it.
    ASSERT_TRUE(waitForCommands(1));
    began = Clock::now();
    camera.stop();
    EXPECT_LT(Clock::now() - began, std::chrono::seconds(1));
    EXPECT_FALSE(camera.isStarted());
}

TEST_F(dvrSonyCameraTest, AnEndlessAnswerDoesNotHoldTheQueue) {
    server.setCgiMode(dvrTestStreamServer::CgiMode::endless);
    camera.start();
    ASSERT_TRUE(waitForCommands(1));
    set("blc", "int", "1");
    set("reboot", "int", "1");
    ASSERT_TRUE(waitForCommands(3));
    std::vector<std::string> lines = commands();
    EXPECT_EQ(lines[1], "GET /command/camera.cgi?BLComp=on HTTP/1.1");
    EXPECT_EQ(lines[2], "GET /command/main.cgi?System=reboot HTTP/1.1");
    EXPECT_EQ(camera.getSettings()->getInt("reboot"), 0);
}

TEST_F(dvrSonyCameraTest, CredentialsGoAsBasicThenDigestWhenTheCameraAsks) {
    server.setDigestRequired(true);
    camera.start();
    ASSERT_TRUE(eventually([&] {
        for (const dvrTestStreamServer::Request& request : server.requests())
            if (request.authorization.rfind("Digest username=\"admin\"", 0) == 0)
                return true;
        return false;
    }));
    std::vector<dvrTestStreamServer::Request> requests = server.requests();
    EXPECT_EQ(requests[0].authorization, "Basic YWRtaW46cGE1NXdvcmQ=");
    for (const dvrTestStreamServer::Request& request : requests)
        EXPECT_EQ(request.line.find("pa55word"), std::string::npos);
    EXPECT_EQ(camera.getSettings()->getText("path"), "http://127.0.0.1:" + std::to_string(server.port()));
}

TEST_F(dvrSonyCameraTest, MalformedDomeLinesSendNothing) {
    dvrCapturedLog log;
    camera.start();
    ASSERT_TRUE(waitForCommands(1));
    for (const char* line :
         {"abspos 1 2&System=reboot", "abspos 1", "absrect 1 2 3 x", "ptz 1 2", "ptz a b c", "preset goto -1",
          "preset store 16", "preset goto 0x3", "preset wipe 3", "focus near", "zoomto 3"})
        EXPECT_FALSE(dome(line)) << line;
    for (const char* line : {"text clear", "menu", "onoff"})
        EXPECT_TRUE(dome(line)) << line;
    EXPECT_TRUE(dome("focus 0"));
    ASSERT_TRUE(waitForCommands(2));
    std::vector<std::string> lines = commands();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "GET /command/ptzf.cgi?visca=8101040800FF HTTP/1.1");
    EXPECT_TRUE(log.contains("presets are 0-15"));
}

TEST_F(dvrSonyCameraTest, NotStartedCameraQueuesNothing) {
    EXPECT_FALSE(dome("ptz 1 1 1"));
    set("brightness", "int", "4");
    EXPECT_TRUE(camera.commandQueue().empty());
    // The narrowed ranges hold.
    set("brightness", "int", "200");
    EXPECT_EQ(camera.getSettings()->getInt("brightness"), 14);
    set("framerate", "int", "12");
    EXPECT_EQ(camera.getSettings()->getInt("framerate"), 10);
    set("framerate", "int", "30");
    EXPECT_EQ(camera.getSettings()->getInt("framerate"), 30);
}

} // namespace
