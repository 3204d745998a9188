/*
 * Tests the picture side of the server through the shared fixture, whose pattern cameras are
 * painted with one colour on the left and another on the right. Pictures are fetched by camera
 * number and decoded as JPEG or PNG. They are then checked for size and for the colour at each
 * edge. Refused requests are compared with their exact status and message. The frame counter of a
 * camera's image decides when a new picture is made and when the conversion of a frame already
 * seen is reused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "cameras/image/dvrImage.h"
#include "tests/support/net/dvrDecodedPicture.h"
#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/net/dvrHTTPServerFixture.h"

namespace {

using dvrHTTPPictureTest = dvrHTTPServerFixture;

// A difference below 24 on each channel absorbs JPEG's lossy colours; pixel gives red, green and
// blue in that order.
bool near(const std::vector<int>& pixel, dvrPatternCamera::Colour colour) {
    return std::abs(pixel[0] - colour.red) < 24 && std::abs(pixel[1] - colour.green) < 24 &&
           std::abs(pixel[2] - colour.blue) < 24;
}

struct PictureCase {
    const char* target;
    bool png;
    int width, height;
    dvrPatternCamera::Colour left, right;
};

TEST_F(dvrHTTPPictureTest, PicturesDecodeAtTheSizeAskedFor) {
    // Unusable values fall back to the 352x288 JPEG default. type is matched with its case, so PNG
    // gives JPEG. Zero or negative sizes and unknown types are ignored. A parameter counts only
    // under its exact name, so xwidth leaves the width at 352 while height=100 still applies. 4096
    // is accepted as a width (4097 is refused below), and a .jpg suffix on the number is accepted.
    const PictureCase cases[] = {
        {"/camera/1", false, 352, 288, red, blue},
        {"/camera/2?type=png&width=640&height=480", true, 640, 480, green, white},
        {"/camera/2?type=PNG", false, 352, 288, green, white},
        {"/camera/1?type=gif&width=0&height=-5", false, 352, 288, red, blue},
        {"/camera/1?quality=100&width=100&height=50", false, 100, 50, red, blue},
        {"/camera/1?width=4096&height=1&type=png", true, 4096, 1, red, blue},
        {"/camera/1?xwidth=100&height=100&quality=1", false, 352, 100, red, blue},
        {"/camera/2?width=2&height=2&type=png", true, 2, 2, green, white},
        // What another recorder's network camera asks for.
        {"/camera/2.jpg?width=704&height=576&quality=80", false, 704, 576, green, white},
        {"/camera/1.jpg", false, 352, 288, red, blue},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.target);
        dvrHTTPExchange answer = dvrHTTPExchange::get(port, c.target);
        // The status line is compared whole, version and reason phrase included.
        EXPECT_EQ(answer.statusLine, "HTTP/1.0 200 OK");
        EXPECT_EQ(answer.headers["server"], "Mirdal DVR");
        EXPECT_EQ(answer.headers["content-type"], c.png ? "image/png" : "image/jpeg");
        EXPECT_EQ(answer.headers["content-length"], std::to_string(answer.body.size()));
        dvrDecodedPicture picture;
        ASSERT_TRUE(c.png ? picture.decodePng(answer.body) : picture.decodeJpeg(answer.body));
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        // Pixels are sampled on the middle row at the first and the last column, one in each
        // painted half.
        EXPECT_TRUE(near(picture.pixel(0, c.height / 2), c.left));
        EXPECT_TRUE(near(picture.pixel(c.width - 1, c.height / 2), c.right));
    }
}

TEST_F(dvrHTTPPictureTest, CurlFetchesAPicture) {
    dvrHTTPExchange answer = dvrHTTPExchange::curl(port, "/camera/1?width=176&height=144");
    ASSERT_EQ(answer.status, 200) << answer.raw.substr(0, 200);
    dvrDecodedPicture picture;
    ASSERT_TRUE(picture.decodeJpeg(answer.body));
    EXPECT_EQ(picture.width, 176);
    EXPECT_EQ(picture.height, 144);
}

struct RefusalCase {
    const char* request;
    int status;
    const char* body;
};

TEST_F(dvrHTTPPictureTest, BadPictureRequestsAreRefusedWithTheirMessage) {
    // Numbers that are zero, past the list, non-numeric, empty before .jpg or overflowing get 404
    // Invalid camera. 3 is inside the list but has no live camera, so it gets Camera not found. A
    // size or quality out of range gives 400. Any method but uppercase GET gives 405. A line
    // without an HTTP version, with a wrong protocol or with a broken percent escape gives 400 Bad
    // request.
    const RefusalCase cases[] = {
        {"GET /camera/0 HTTP/1.0\r\n\r\n", 404, "[HTTP] Error: Invalid camera.\r\n"},
        {"GET /camera/4 HTTP/1.0\r\n\r\n", 404, "[HTTP] Error: Invalid camera.\r\n"},
        {"GET /camera/x HTTP/1.0\r\n\r\n", 404, "[HTTP] Error: Invalid camera.\r\n"},
        {"GET /camera/.jpg HTTP/1.0\r\n\r\n", 404, "[HTTP] Error: Invalid camera.\r\n"},
        {"GET /camera/4.jpg HTTP/1.0\r\n\r\n", 404, "[HTTP] Error: Invalid camera.\r\n"},
        {"GET /camera/99999999999999 HTTP/1.0\r\n\r\n", 404, "[HTTP] Error: Invalid camera.\r\n"},
        {"GET /camera/3 HTTP/1.0\r\n\r\n", 404, "[HTTP] Error: Camera not found.\r\n"},
        {"GET /camera/1?width=4097 HTTP/1.0\r\n\r\n", 400, "[HTTP] Error: Invalid picture size or quality.\r\n"},
        {"GET /camera/1?height=99999999999999999999 HTTP/1.0\r\n\r\n", 400,
         "[HTTP] Error: Invalid picture size or quality.\r\n"},
        {"GET /camera/1?quality=101 HTTP/1.0\r\n\r\n", 400, "[HTTP] Error: Invalid picture size or quality.\r\n"},
        {"POST /camera/1 HTTP/1.0\r\n\r\n", 405, "[HTTP] Error: Only GET method is supported.\r\n"},
        {"get /camera/1 HTTP/1.0\r\n\r\n", 405, "[HTTP] Error: Only GET method is supported.\r\n"},
        {"HEAD / HTTP/1.0\r\n\r\n", 405, "[HTTP] Error: Only GET method is supported.\r\n"},
        {"GET /camera/1\r\n\r\n", 400, "[HTTP] Error: Bad request.\r\n"},
        {"GET /camera/1 FTP/1.0\r\n\r\n", 400, "[HTTP] Error: Bad request.\r\n"},
        {"GET /camera/%zz HTTP/1.0\r\n\r\n", 400, "[HTTP] Error: Bad request.\r\n"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.request);
        dvrHTTPExchange answer = dvrHTTPExchange::send(port, c.request);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.headers["server"], "Mirdal DVR");
        EXPECT_EQ(answer.headers["content-length"], std::to_string(answer.body.size()));
        EXPECT_EQ(answer.body, c.body);
    }
    // The reason phrase of each of 404, 405 and 400 is checked once.
    EXPECT_EQ(dvrHTTPExchange::get(port, "/camera/0").statusLine, "HTTP/1.0 404 Not Found");
    EXPECT_EQ(dvrHTTPExchange::send(port, "PUT / HTTP/1.0\r\n\r\n").statusLine, "HTTP/1.0 405 Method Not Allowed");
    EXPECT_EQ(dvrHTTPExchange::send(port, "GET /\r\n\r\n").statusLine, "HTTP/1.0 400 Bad Request");
}

TEST_F(dvrHTTPPictureTest, ANewFrameGivesANewPictureAndTheSameFrameTheSameBytes) {
    // An unchanged frame gives byte-identical JPEGs; paint makes a new frame, and the next picture
    // shows the swapped colours.
    std::string first = dvrHTTPExchange::get(port, "/camera/1").body;
    EXPECT_EQ(dvrHTTPExchange::get(port, "/camera/1").body, first);
    cameras[0]->paint(blue, red);
    dvrHTTPExchange after = dvrHTTPExchange::get(port, "/camera/1");
    dvrDecodedPicture picture;
    ASSERT_TRUE(picture.decodeJpeg(after.body));
    EXPECT_TRUE(near(picture.pixel(0, 100), blue));
    EXPECT_TRUE(near(picture.pixel(351, 100), red));
}

// A frame is turned into RGB once for all kinds of picture: pictures of another size or type made
// from the same frame show what the first one saw, even when the buffer changed meanwhile
// without a new frame.
TEST_F(dvrHTTPPictureTest, KindsOfPictureOfOneFrameShareOneConversion) {
    auto colours = [this](const char* target, dvrPatternCamera::Colour left, dvrPatternCamera::Colour right) {
        SCOPED_TRACE(target);
        dvrHTTPExchange answer = dvrHTTPExchange::get(port, target);
        dvrDecodedPicture picture;
        ASSERT_TRUE(answer.headers["content-type"] == "image/png" ? picture.decodePng(answer.body)
                                                                  : picture.decodeJpeg(answer.body));
        EXPECT_TRUE(near(picture.pixel(0, picture.height / 2), left));
        EXPECT_TRUE(near(picture.pixel(picture.width - 1, picture.height / 2), right));
    };
    colours("/camera/1?width=100&height=50", red, blue);
    cameras[0]->paint(green, white);
    {
        // Stepping the counter back under the camera's image lock makes the repainted buffer pass
        // for the frame already converted. Requests of other sizes and types then still show red
        // and blue. Stepping it forward again lets green and white through.
        std::lock_guard<std::recursive_mutex> guard(cameras[0]->imageLock());
        --cameras[0]->getImage()->frameCounter; // the same frame as far as anyone can tell
    }
    colours("/camera/1?width=200&height=100&quality=90", red, blue);
    colours("/camera/1?type=png&width=30&height=20", red, blue);
    {
        std::lock_guard<std::recursive_mutex> guard(cameras[0]->imageLock());
        ++cameras[0]->getImage()->frameCounter;
    }
    colours("/camera/1?width=100&height=50", green, white);
    colours("/camera/1?type=png&width=30&height=20", green, white);
}

TEST_F(dvrHTTPPictureTest, ACameraWithoutPicturesOrGoneIsNotServed) {
    // Without image buffers (never initialised) the camera has nothing to show.
    auto bare = std::make_unique<dvrPatternCamera>(&board);
    // attach(3) places the bare camera behind the three slots, where update makes it /camera/4;
    // with no buffers it answers 503.
    ASSERT_TRUE(bare->attach(3));
    cameras.push_back(std::move(bare));
    server->update();
    dvrHTTPExchange answer = dvrHTTPExchange::get(port, "/camera/4");
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, "[HTTP] Error: Camera has no picture.\r\n");

    // A destroyed camera keeps its number until the next refresh, without a picture.
    cameras.erase(cameras.begin());
    EXPECT_EQ(dvrHTTPExchange::get(port, "/camera/1").body, "[HTTP] Error: Camera not found.\r\n");
    server->update();
    dvrDecodedPicture picture;
    ASSERT_TRUE(picture.decodeJpeg(dvrHTTPExchange::get(port, "/camera/1").body));
    EXPECT_TRUE(near(picture.pixel(0, 100), green));
}

} // namespace
