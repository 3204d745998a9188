/*
 * Checks the test stream server end to end with curl. The server loops a fixed list of encoded
 * MPEG-4 frames at a given rate, answers command URLs with OK, and records every request line and
 * authorization header. It can also relay the output of a live ffmpeg encode instead of its own
 * frames. Each test saves curl's download to a temporary file and cuts it back into frames with
 * the production splitter, so the comparison covers the splitter as well.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cameras/stream/dvrMpeg4Splitter.h"
#include "tests/support/cameras/dvrTestMpeg4Stream.h"
#include "tests/support/cameras/dvrTestStreamServer.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

// The stream server other tests judge cameras by, checked with the real curl.
namespace {

// Each frame's bytes are copied inside the callback, so the returned list does not depend on the
// splitter's own buffer.
std::vector<dvrTestMpeg4Frame> split(const std::string& bytes) {
    std::vector<dvrTestMpeg4Frame> frames;
    dvrMpeg4Splitter splitter(1u << 20);
    splitter.feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                  [&](const dvrMpeg4Splitter::Frame& frame) {
                      frames.push_back({std::vector<std::uint8_t>(frame.data, frame.data + frame.size), frame.keyFrame});
                  });
    return frames;
}

TEST(dvrTestStreamServer, StreamsTheFramesInALoopAndAnswersCommands) {
    std::vector<dvrTestMpeg4Frame> frames = dvrTestMpeg4Stream::encode(320, 240, 10, 5);
    ASSERT_EQ(frames.size(), 10u);
    dvrTestStreamServer server(frames, 25);
    dvrTemporaryDirectory directory;
    // Two seconds at 25 frames a second: the ten frames come round more than once.
    runShellCommand("curl -s -m 2 -o '" + directory.file("stream") + "' '" + server.base() + "/mpeg4?channel=2'");
    std::vector<dvrTestMpeg4Frame> received = split(directory.read("stream"));
    ASSERT_GE(received.size(), 15u);
    for (std::size_t index = 0; index < received.size(); ++index) {
        // The index is taken modulo the frame count because the server restarts at the first
        // frame: received frame 12 must equal encoded frame 2.
        EXPECT_TRUE(received[index].bytes == frames[index % frames.size()].bytes) << index;
        EXPECT_EQ(received[index].keyFrame, frames[index % frames.size()].keyFrame) << index;
    }

    auto [status, body] = runShellCommand("curl -s -u admin:secret '" + server.base() + "/command/camera.cgi?Brightness=3'");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(body, "OK\n");
    std::vector<dvrTestStreamServer::Request> requests = server.requests();
    // The stream request and the command request are the only two, in arrival order. Only the
    // command carried credentials, so the stream request's authorization is empty.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].line, "GET /mpeg4?channel=2 HTTP/1.1");
    EXPECT_EQ(requests[0].authorization, "");
    EXPECT_EQ(requests[1].line, "GET /command/camera.cgi?Brightness=3 HTTP/1.1");
    // This is the Basic header curl built from its -u option, recorded exactly as it was sent.
    EXPECT_EQ(requests[1].authorization, "Basic YWRtaW46c2VjcmV0");
}

TEST(dvrTestStreamServer, RelaysALiveEncode) {
    if (!hasProgram("ffmpeg"))
        GTEST_SKIP() << "no ffmpeg";
    // The frame list is empty because the relayed encode supplies all the frames.
    dvrTestStreamServer server({}, 10);
    ASSERT_TRUE(server.relay("ffmpeg -hide_banner -loglevel error -re -f lavfi -i testsrc2=size=320x240:rate=10 "
                             "-c:v mpeg4 -g 10 -f m4v -"));
    dvrTemporaryDirectory directory;
    runShellCommand("curl -s -m 3 -o '" + directory.file("stream") + "' '" + server.base() + "/mpeg4'");
    std::vector<dvrTestMpeg4Frame> received = split(directory.read("stream"));
    // With -g 10 the encoder puts in a key frame every ten frames, so ten or more received frames
    // should contain at least one.
    ASSERT_GE(received.size(), 10u);
    bool keyFrame = false;
    for (const dvrTestMpeg4Frame& frame : received)
        keyFrame = keyFrame || frame.keyFrame;
    EXPECT_TRUE(keyFrame);
}

} // namespace
