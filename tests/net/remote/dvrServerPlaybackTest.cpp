#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cameras/dvrCamera.h"
#include "core/console/dvrConsole.h"
#include "engine/dvrCore.h"
#include "net/remote/dvrBoard_server.h"
#include "net/remote/dvrView_server.h"
#include "playback/dvrCalendarDay.h"
#include "net/remote/dvrRemoteReplyParser.h"
#include "tests/net/remote/dvrServerFixture.h"
#include "tests/support/cameras/dvrTestH264Stream.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrRemoteExchange.h"
#include "tests/support/playback/dvrRecordedStore.h"

namespace {

constexpr std::int64_t base = 1700000000;
constexpr std::int64_t later = base + 3 * 86400;

// The server plays a store the test records for the fixture's cameras; alice may play it back.
class dvrServerPlaybackTest : public dvrServerTest {
protected:
    void SetUp() override {
        dvrServerTest::SetUp();
        console->run("set user alice c_rec int 1");
        server->setViewSource([this] { return dvrView_server::open(store->store(), {}); });
    }
    // Gate and Yard recorded from base for ten seconds, Gate again for two seconds three days on.
    void record() {
        auto gate = recorded("Gate");
        store->record({gate, recorded("Yard")}, base, 10, 5);
        store->record({gate}, later, 2, 5);
        store->close();
    }
    dvrRecordedStore::Camera recorded(const char* name) {
        dvrRecordedStore::Camera camera;
        dvrCamera* live = core->findCamera(name);
        camera.pair = {live->getBoardId(), live->getInput()};
        return camera;
    }
    static bool isRecorded(std::int64_t second) {
        return (second >= base && second < base + 10) || (second >= later && second < later + 2);
    }

    // Outlives the server's views, which the fixture's tear-down ends.
    std::unique_ptr<dvrRecordedStore> store = std::make_unique<dvrRecordedStore>();
};

// The payload of the next response to the id; responses to other ids on the way are skipped.
std::string responseTo(dvrRemoteExchange& client, int id) {
    for (;;) {
        auto response = client.readResponse();
        if (!response.complete || response.id == id)
            return response.payload;
    }
}

std::uint32_t littleEndianAt(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int byte = 3; byte >= 0; --byte)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(byte)]);
    return value;
}

TEST_F(dvrServerPlaybackTest, RecordingsArePlayedWithTheirCalendarTimelineAndPosition) {
    record();
    dvrRemoteExchange client(port());
    ASSERT_EQ(client.login("alice", scrambledSecret), "login successful");
    client.ask("listcameras", 2);
    EXPECT_EQ(client.ask("gettime"), "0") << "no view yet";

    const dvrCalendarDay first = dvrCalendarDay::of(base);
    const dvrCalendarDay third = dvrCalendarDay::of(later);
    ASSERT_EQ(first.month, third.month);
    const std::string month = " " + std::to_string(first.month) + " " + std::to_string(first.year);
    EXPECT_EQ(client.ask("getdaylist" + month), "2 " + std::to_string(first.day) + " " + std::to_string(third.day));
    const char* outsideTheCalendar[] = {"getdaylist 0 2023", "getdaylist 13 2023", "getdaylist 11 1969",
                                        "getdaylist 11 2038", "getdaylist x 2023", "getdaylist"};
    for (const char* text : outsideTheCalendar)
        EXPECT_EQ(client.ask(text), "0") << text;

    // The view takes a position once its index is loaded.
    client.send("seekto " + std::to_string(base + 2) + " 1500\r\n");
    const std::string expectedTime = std::to_string(base + 2) + " 999";
    EXPECT_TRUE(eventually([&] { return client.ask("gettime") == expectedTime; }));

    // The timeline comes in stretches: each marks exactly the recorded seconds.
    client.request(8, 50, "minutelist");
    std::set<std::int64_t> covered;
    for (int stretch = 0; stretch < 200 && !(covered.count(base) && covered.count(base + 9)); ++stretch) {
        std::string bytes = responseTo(client, 8);
        ASSERT_GE(bytes.size(), 16u);
        const std::int64_t start = littleEndianAt(bytes, 0);
        const std::int64_t end = littleEndianAt(bytes, 4);
        ASSERT_EQ(bytes.size(), 16 + static_cast<std::size_t>((end - start + 1 + 7) / 8));
        EXPECT_LE(littleEndianAt(bytes, 8), start) << "the view holds the stretch";
        EXPECT_GE(littleEndianAt(bytes, 12), end) << "the view holds the stretch";
        for (std::int64_t second = start; second <= end; ++second) {
            const std::size_t bit = static_cast<std::size_t>(second - start);
            const bool set = (static_cast<unsigned char>(bytes[16 + bit / 8]) >> (bit % 8)) & 1;
            ASSERT_EQ(set, isRecorded(second)) << second - base;
            covered.insert(second);
        }
    }
    EXPECT_TRUE(covered.count(base) && covered.count(base + 9));

    // Without a request for recordings or time the view ends.
    client.send("delrequest 8\r\n");
    client.request(9, -1, "gettime");
    EXPECT_EQ(responseTo(client, 9), "0");

    // Played at twice the speed, the camera's frames arrive as one stream from a key frame on.
    client.send("selectcameras 1 0\r\nseekto " + std::to_string(base + 1) + " 0\r\nsetspeed 2\r\n");
    client.request(7, 20, "getrecording 0");
    std::vector<std::string> frames;
    for (int tries = 0; tries < 1000 && frames.size() < 8; ++tries) {
        auto response = client.readResponse();
        ASSERT_TRUE(response.complete);
        if (!response.payload.empty())
            frames.push_back(response.payload);
    }
    ASSERT_EQ(frames.size(), 8u);
    EXPECT_EQ(frames.front().rfind("MPG4 352 288 ", 0), 0u) << frames.front().substr(0, 20);
    EXPECT_TRUE(isIntraFrame(frames.front()));
    dvrTemporaryDirectory directory;
    EXPECT_EQ(decodeErrors(frames, directory.path() + "/played.m4v"), "");
    client.send("delrequest 7\r\n");
    client.request(10, -1, "gettime");
    EXPECT_EQ(responseTo(client, 10), "0");
}

TEST_F(dvrServerPlaybackTest, PlaybackNeedsTheRecordingsRightAndAListedCamera) {
    record();
    dvrRemoteExchange client(port());
    ASSERT_EQ(client.login("alice", scrambledSecret), "login successful");
    client.ask("listcameras", 2); // Gate only: Yard is in a group alice is not in
    console->run("set user alice c_rec int 0");
    const char* needTheRight[] = {"gettime", "getdaylist 11 2023", "minutelist", "getrecording 0"};
    for (const char* text : needTheRight)
        EXPECT_EQ(client.ask(text), "access denied") << text;
    // Lines without the right change nothing: no view is made.
    client.send("seekto 1700000002 0\r\nsetspeed 4\r\nselectcameras 1 0\r\nping\r\n");
    ASSERT_EQ(client.readLine().rfind("100 pong ", 0), 0u) << "the lines before were handled";
    console->run("set user alice c_rec int 1");
    EXPECT_EQ(client.ask("gettime"), "0");

    const char* badIndexes[] = {"getrecording -1", "getrecording 1", "getrecording x", "getrecording"};
    for (const char* text : badIndexes)
        EXPECT_EQ(client.ask(text), "access denied") << text;
    // A huge count reads only the words present; indexes that are not listed are passed over.
    client.send("selectcameras 2147483647 0 5 x\r\nselectcameras -3\r\nselectcameras\r\nsetspeed 99999\r\n");
    client.send("ping\r\n");
    EXPECT_EQ(client.readLine().rfind("100 pong ", 0), 0u);
    EXPECT_EQ(client.ask("gettime").find(' ') != std::string::npos, true) << "selecting made the view";
}

// A camera's recorded H.264 frames above 256 KiB are played and cross to the client at the
// camera's size; so do compressed frames above 256 KiB, which such pictures give at a high quality.
TEST_F(dvrServerPlaybackTest, LargeRecordedFramesAreServed) {
    dvrRecordedStore::Camera gate = recorded("Gate");
    gate.codec = "H264";
    gate.width = 1920;
    gate.height = 1080;
    const std::vector<dvrTestH264Frame> recordedFrames = dvrTestH264Stream::encode(gate.width, gate.height, 20, 10);
    if (recordedFrames.empty())
        GTEST_SKIP() << "no libx264";
    for (const dvrTestH264Frame& frame : recordedFrames)
        ASSERT_GT(frame.bytes.size(), 262144u);
    store->recordStream(gate, base, 5, recordedFrames);
    store->close();
    dvrRemoteExchange client(port());
    ASSERT_EQ(client.ask("login alice " + std::string(scrambledSecret) + " 25 100"), "login successful");
    client.ask("listcameras", 2);
    client.send("selectcameras 1 0\r\nseekto " + std::to_string(base) + " 0\r\nsetspeed 1\r\n");
    client.request(7, 20, "getrecording 0");
    std::vector<std::string> frames;
    for (int tries = 0; tries < 1000 && frames.size() < 4; ++tries) {
        auto response = client.readResponse();
        ASSERT_TRUE(response.complete);
        if (!response.payload.empty())
            frames.push_back(response.payload);
    }
    ASSERT_EQ(frames.size(), 4u);
    std::size_t largest = 0;
    for (const std::string& payload : frames) {
        auto frame = dvrRemoteReplyParser::frame(payload);
        ASSERT_TRUE(frame) << payload.substr(0, 30);
        EXPECT_EQ(frame->codec, "MPG4");
        EXPECT_EQ(frame->width, 1920);
        EXPECT_EQ(frame->height, 1080);
        largest = std::max(largest, frame->compressed.size());
    }
    EXPECT_GT(largest, 262144u);
    EXPECT_TRUE(isIntraFrame(frames.front()));
    dvrTemporaryDirectory directory;
    EXPECT_EQ(decodeErrors(frames, directory.path() + "/played.m4v"), "");
}

} // namespace
