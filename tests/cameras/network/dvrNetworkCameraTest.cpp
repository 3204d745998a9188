#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cameras/image/dvrImage.h"
#include "cameras/network/dvrCamera_network.h"
#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/network/dvrBoard_http.h"
#include "devices/network/dvrJpegDecoder.h"
#include "tests/support/cameras/dvrTestHttpServer.h"
#include "tests/support/cameras/dvrTestJpeg.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

using namespace std::chrono_literals;

std::string base64(const std::string& text) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t at = 0;
    for (; at + 2 < text.size(); at += 3) {
        unsigned value = (static_cast<unsigned char>(text[at]) << 16) | (static_cast<unsigned char>(text[at + 1]) << 8) |
                         static_cast<unsigned char>(text[at + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += alphabet[(value >> shift) & 63];
    }
    if (at < text.size()) {
        unsigned value = static_cast<unsigned char>(text[at]) << 16;
        if (at + 1 < text.size())
            value |= static_cast<unsigned char>(text[at + 1]) << 8;
        out += alphabet[(value >> 18) & 63];
        out += alphabet[(value >> 12) & 63];
        out += at + 1 < text.size() ? alphabet[(value >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A port on 127.0.0.1 where nobody listens (taken and given back at once).
int closedPort() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

void set(dvrObject& object, const std::string& key, const std::string& type, const std::string& value) {
    if (type == "string")
        object.getSettings()->setText(key, value);
    else
        object.applySet(dvrCommand::parse("set camera x " + key + " " + type + " " + value));
}

// A network board with one camera on input 0 that asks the test server.
class dvrNetworkCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(board.open());
        ASSERT_TRUE(camera.attach(0));
        camera.setName("Gate");
        set(camera, "ctype", "int", "600000");
        set(camera, "host", "string", "127.0.0.1");
        set(camera, "port", "string", std::to_string(server.port()));
        set(camera, "enable", "int", "1");
        set(camera, "codec", "int", "-1");
        // Failed attempts are paced by the frame period.
        set(camera, "framerate", "int", "25");
        server.setFrames({dvrTestJpeg::make(320, 240, 0), dvrTestJpeg::make(320, 240, 1)});
    }
    void TearDown() override { camera.stop(); }

    bool fetchAndGrab() { return camera.waitForFrame(0) && camera.grab(); }

    dvrCapturedLog log;
    dvrTestHttpServer server;
    dvrBoard_http board;
    dvrCamera_network camera{&board};
};

TEST_F(dvrNetworkCameraTest, KindDeclaresItsSettingsAndBoardItsInputs) {
    dvrSettingSet* s = camera.getSettings();
    EXPECT_EQ(board.getTypeName(), "Network");
    EXPECT_EQ(board.getInputCount(), 8);
    EXPECT_EQ(board.getCameraType(5), 11);
    EXPECT_EQ(s->getInt("format"), dvrImage::formatRGB24);
    EXPECT_FALSE(camera.supportsFormat(dvrImage::formatUYVY));
    EXPECT_EQ(camera.resolutionCount(), 2);
    int resolution = s->find("resolution");
    EXPECT_EQ(s->choiceText(resolution, 0), "Low");
    EXPECT_EQ(s->choiceText(resolution, 1), "High");
    int ctype = s->find("ctype");
    ASSERT_GE(ctype, 0);
    EXPECT_EQ(s->choiceCount(ctype), 14);
    EXPECT_EQ(s->choiceText(ctype, 4), "Mirdal DVR");
    EXPECT_EQ(s->choiceValue(ctype, 4), 700000);
    EXPECT_EQ(s->choiceCount(s->find("channel")), 16);
    for (const char* key : {"brightness", "contrast", "sharpness", "color"})
        EXPECT_EQ(s->getInt(key), 128) << key;
    EXPECT_EQ(s->getInt("compress"), 80);
    EXPECT_EQ(s->getInt("quality"), 80);
    EXPECT_EQ(s->getInt("wd_override"), -1);
    EXPECT_EQ(s->getInt("unique_id"), -1);
    EXPECT_EQ(s->entry(s->find("path")).flags, 0x8A8u);
}

TEST_F(dvrNetworkCameraTest, PicturesArriveDecodedIntoTheImage) {
    ASSERT_TRUE(camera.init());
    ASSERT_TRUE(fetchAndGrab());
    EXPECT_FALSE(camera.grab()) << "a picture is grabbed once";
    std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
    dvrImage* image = camera.getImage();
    ASSERT_EQ(image->width(), 320);
    ASSERT_EQ(image->height(), 240);
    // The image holds the picture's planes; shown as RGB, frame 0's bright square sits in the top
    // left corner and the gradient's blue is 60.
    ASSERT_EQ(image->format(), dvrImage::formatPlanar420);
    const std::uint8_t* rgb = image->convert(dvrImage::formatRGB24, false);
    ASSERT_NE(rgb, nullptr);
    const std::uint8_t* pixel = rgb + (20 * 320 + 20) * 3;
    EXPECT_GT(pixel[0], 230);
    EXPECT_GT(pixel[2], 230);
    const std::uint8_t* background = rgb + (200 * 320 + 300) * 3;
    EXPECT_NEAR(background[2], 60, 12);
    EXPECT_EQ(camera.getStatus(), dvrCamera::imagesArriving);
    EXPECT_EQ(camera.failedGrabs(), 0);
}

TEST_F(dvrNetworkCameraTest, DisabledOrAddresslessCamerasFetchNothing) {
    ASSERT_TRUE(camera.init());
    set(camera, "enable", "int", "0");
    EXPECT_FALSE(fetchAndGrab());
    set(camera, "enable", "int", "1");
    set(camera, "host", "string", "");
    EXPECT_FALSE(fetchAndGrab());
    EXPECT_EQ(server.requestCount(), 0u);
}

struct FamilyCase {
    const char* name;
    int model;
    int resolution;
    const char* requestLine;
    bool authenticates;
};

class dvrNetworkCameraFamilies : public dvrNetworkCameraTest, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(dvrNetworkCameraFamilies, AskTheirPathWithBasicAuthentication) {
    const FamilyCase& c = GetParam();
    const std::string password = "p@ss:w rd/ü";
    set(camera, "ctype", "int", std::to_string(c.model));
    set(camera, "username", "string", "ann");
    set(camera, "password", "string", password);
    set(camera, "channel", "int", "2");
    set(camera, "quality", "int", "30");
    set(camera, "resolution", "int", std::to_string(c.resolution));
    ASSERT_EQ(camera.getSettings()->getText("password"), password);
    server.setFrames({dvrTestJpeg::make(c.resolution == 0 ? 320 : 640, c.resolution == 0 ? 240 : 480)});
    ASSERT_TRUE(camera.init());
    ASSERT_TRUE(fetchAndGrab());
    std::vector<dvrTestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line, std::string("GET ") + c.requestLine + " HTTP/1.1");
    EXPECT_EQ(requests[0].authorization, c.authenticates ? "Basic " + base64("ann:" + password) : "");
    std::string path = camera.getSettings()->getText("path");
    EXPECT_NE(path.find(c.requestLine), std::string::npos) << path;
    EXPECT_EQ(path.find("p@ss"), std::string::npos) << path;
}

const FamilyCase familyCases[] = {
    {"axis", 102400, 1, "/axis-cgi/jpg/image.cgi?camera=2&resolution=4CIF&compression=70", false},
    {"panasonic", 200010, 0, "/SnapshotJPEG?Resolution=320x240&Quality=Motion", false},
    {"vivotek", 302402, 1, "/cgi-bin/video2.jpg?quality=2&size=3", true},
    {"mobotix", 400010, 0, "/record/current.jpg", true},
    {"pixord", 500000, 1, "/images2full", true},
    {"sony", 600000, 0, "/oneshotimage.jpg", true},
    {"mirdal", 700000, 0, "/camera/2.jpg?width=352&height=288&quality=30", true},
};

INSTANTIATE_TEST_SUITE_P(Families, dvrNetworkCameraFamilies, ::testing::ValuesIn(familyCases),
                         [](const ::testing::TestParamInfo<FamilyCase>& info) { return std::string(info.param.name); });

TEST_F(dvrNetworkCameraTest, GenericUrlCredentialsTravelAsAuthentication) {
    set(camera, "ctype", "int", "0");
    set(camera, "host", "string",
        "http://ann:se%20cret@127.0.0.1:" + std::to_string(server.port()) + "/snap/shot.jpg?size=small");
    ASSERT_TRUE(camera.init());
    ASSERT_TRUE(fetchAndGrab());
    std::vector<dvrTestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].line, "GET /snap/shot.jpg?size=small HTTP/1.1");
    EXPECT_EQ(requests[0].authorization, "Basic " + base64("ann:se cret"));
    EXPECT_EQ(camera.getSettings()->getText("path"),
              "http://ann@127.0.0.1:" + std::to_string(server.port()) + "/snap/shot.jpg?size=small");
}

TEST_F(dvrNetworkCameraTest, RedirectsAreFollowed) {
    server.setMode(dvrTestHttpServer::Mode::redirect);
    ASSERT_TRUE(camera.init());
    ASSERT_TRUE(fetchAndGrab());
    std::vector<dvrTestHttpServer::Request> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].line, "GET /moved.jpg HTTP/1.1");
}

struct FaultCase {
    const char* name;
    dvrTestHttpServer::Mode mode;
};

class dvrNetworkCameraFaults : public dvrNetworkCameraTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(dvrNetworkCameraFaults, AreFailedGrabsUntilTheServerRecovers) {
    camera.setFetchTimeouts(2000ms, 300ms);
    ASSERT_TRUE(camera.init());
    ASSERT_TRUE(fetchAndGrab());
    server.setMode(GetParam().mode);
    EXPECT_FALSE(camera.waitForFrame(0));
    EXPECT_FALSE(camera.grab()) << "the previous picture is not grabbed again";
    EXPECT_EQ(camera.failedGrabs(), 1);
    EXPECT_EQ(camera.getStatus(), dvrCamera::noConnection);
    EXPECT_FALSE(camera.waitForFrame(0));
    EXPECT_EQ(camera.failedGrabs(), 2);
    int warnings = 0;
    for (const std::string& message : log.messages())
        warnings += message.find("[CAMERA] Network camera Gate:") != std::string::npos ? 1 : 0;
    EXPECT_EQ(warnings, 1) << "one warning per outage: " << log.all();

    server.setMode(dvrTestHttpServer::Mode::pictures);
    EXPECT_TRUE(fetchAndGrab());
    EXPECT_EQ(camera.getStatus(), dvrCamera::imagesArriving);
    EXPECT_EQ(camera.failedGrabs(), 2);
}

const FaultCase faultCases[] = {
    {"stall", dvrTestHttpServer::Mode::stall},
    {"empty_body", dvrTestHttpServer::Mode::emptyBody},
    {"not_found_page", dvrTestHttpServer::Mode::notFoundPage},
    {"truncated_jpeg", dvrTestHttpServer::Mode::truncatedJpeg},
    {"body_above_the_cap", dvrTestHttpServer::Mode::hugeBody},
};

INSTANTIATE_TEST_SUITE_P(Faults, dvrNetworkCameraFaults, ::testing::ValuesIn(faultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST_F(dvrNetworkCameraTest, BodiesThatAreNoUsablePictureAreFailedGrabs) {
    ASSERT_TRUE(camera.init());
    struct Body {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::string page = "<html><body>camera busy</body></html>";
    std::vector<std::uint8_t> corrupt = dvrTestJpeg::make(320, 240);
    // Scan data overwritten: framed as JPEG, but the decoder meets garbage.
    for (std::size_t at = corrupt.size() / 2; at < corrupt.size() / 2 + 64; ++at)
        corrupt[at] = 0xFF;
    std::vector<Body> bodies = {
        {"an HTML page with status 200", std::vector<std::uint8_t>(page.begin(), page.end())},
        {"a corrupt JPEG", corrupt},
        {"a picture above the size limit", dvrTestJpeg::make(4100, 16)},
    };
    std::int64_t failures = 0;
    for (const Body& body : bodies) {
        server.setPicture("/oneshotimage.jpg", body.bytes);
        EXPECT_FALSE(camera.waitForFrame(0)) << body.what;
        EXPECT_EQ(camera.failedGrabs(), ++failures) << body.what;
    }
    set(camera, "port", "string", std::to_string(closedPort()));
    EXPECT_FALSE(camera.waitForFrame(0)) << "nobody listens";
    EXPECT_EQ(camera.failedGrabs(), ++failures);
    set(camera, "ctype", "int", "800000");
    EXPECT_FALSE(camera.waitForFrame(0)) << "a model outside every family";
    EXPECT_EQ(camera.failedGrabs(), ++failures);
}

TEST_F(dvrNetworkCameraTest, TinyPicturesAreHandledSafely) {
    server.setFrames({dvrTestJpeg::make(2, 2, 0), dvrTestJpeg::make(2, 2, 1)});
    ASSERT_TRUE(camera.init());
    EXPECT_FALSE(camera.waitForFrame(0)) << "another size asks for a restart";
    EXPECT_EQ(camera.getSettings()->getInt("restartnow"), 1);
    camera.getSettings()->setInt("restartnow", 0);
    ASSERT_TRUE(camera.init());
    ASSERT_TRUE(fetchAndGrab());
    EXPECT_EQ(camera.detectMotion(), 0);
    std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
    EXPECT_EQ(camera.getImage()->width(), 2);
}

TEST_F(dvrNetworkCameraTest, ThePeerFfmpegServesAPicture) {
    if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    int port = closedPort();
    std::string command = "timeout 30 ffmpeg -nostdin -hide_banner -loglevel error -f lavfi -i testsrc=size=640x480:rate=5 "
                          "-frames:v 1 -f mjpeg -listen 1 http://127.0.0.1:" +
                          std::to_string(port) + "/snap.jpg > /dev/null 2>&1";
    std::thread peer([command] { [[maybe_unused]] int ignored = std::system(command.c_str()); });
    set(camera, "ctype", "int", "0");
    set(camera, "host", "string", "http://127.0.0.1:" + std::to_string(port) + "/snap.jpg");
    set(camera, "resolution", "int", "1");
    camera.setFetchTimeouts(2000ms, 5000ms);
    ASSERT_TRUE(camera.init());
    bool fetched = false;
    // ffmpeg needs a moment before it listens; until then the connection is refused.
    for (int attempt = 0; attempt < 200 && !fetched; ++attempt) {
        fetched = camera.waitForFrame(0);
        if (!fetched)
            std::this_thread::sleep_for(50ms);
    }
    peer.join();
    ASSERT_TRUE(fetched) << log.all();
    ASSERT_TRUE(camera.grab());
    std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
    dvrImage* image = camera.getImage();
    ASSERT_EQ(image->width(), 640);
    // The test source's colour bars: the picture is neither black nor one colour.
    const std::uint8_t* pixels = image->captureBuffer();
    int distinct = 0;
    for (int x = 0; x < 640; x += 40)
        distinct += pixels[(100 * 640 + x) * 3] != pixels[(100 * 640 + x + 40) * 3] ? 1 : 0;
    EXPECT_GT(distinct, 3);
}

} // namespace
