#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devices/vivotek/dvrMpeg4StreamReader.h"
#include "devices/vivotek/dvrVivotekParameters.h"
#include "tests/support/cameras/dvrTestHttpServer.h"
#include "tests/support/cameras/dvrTestMpeg4Stream.h"
#include "tests/support/cameras/dvrTestStreamServer.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/devices/dvrFfmpegStreamPeer.h"
#include "tests/support/devices/dvrSilentListener.h"

namespace {

using namespace std::chrono_literals;
using Result = dvrMpeg4StreamReader::Result;

dvrMpeg4StreamReader::Source sourceFor(const std::string& host, const std::string& user = "",
                                       const std::string& password = "") {
    dvrVivotekParameters parameters;
    parameters.set("host", host);
    parameters.set("username", user);
    parameters.set("password", password);
    dvrVivotekParameters::Target target = parameters.target();
    return {target.url, target.shownUrl, target.secrets};
}

std::set<std::uint8_t> lumaValues(const std::vector<std::uint8_t>& uyvy) {
    std::set<std::uint8_t> values;
    for (std::size_t at = 1; at < uyvy.size(); at += 2)
        values.insert(uyvy[at]);
    return values;
}

TEST(dvrMpeg4StreamReader, DecodesALiveStreamInto352By288PicturesUntilItEnds) {
    if (!dvrFfmpegStreamPeer::available())
        GTEST_SKIP() << "no ffmpeg";
    dvrFfmpegStreamPeer peer;
    ASSERT_TRUE(peer.start());
    dvrMpeg4StreamReader reader;
    ASSERT_EQ(reader.open(sourceFor(peer.url())), Result::opened) << reader.failure();
    std::vector<std::uint8_t> first(dvrMpeg4StreamReader::pictureSize);
    std::vector<std::uint8_t> later(dvrMpeg4StreamReader::pictureSize);
    ASSERT_EQ(reader.readPicture(first.data()), Result::picture) << reader.failure();
    for (int picture = 0; picture < 5; ++picture)
        ASSERT_EQ(reader.readPicture(later.data()), Result::picture) << reader.failure();
    // The test pattern is a whole picture of colours and grey steps, and it moves.
    EXPECT_GT(lumaValues(first).size(), 50u);
    EXPECT_NE(first, later);

    peer.kill();
    Result end = Result::picture;
    for (int picture = 0; picture < 100 && end == Result::picture; ++picture)
        end = reader.readPicture(later.data());
    EXPECT_TRUE(end == Result::ended || end == Result::failed) << reader.failure();
}

TEST(dvrMpeg4StreamReader, InterruptEndsAWaitForASilentServerAtOnce) {
    dvrSilentListener silent;
    dvrMpeg4StreamReader reader;
    auto started = std::chrono::steady_clock::now();
    auto opening = std::async(std::launch::async, [&] {
        return reader.open(sourceFor("127.0.0.1:" + std::to_string(silent.port())));
    });
    EXPECT_EQ(opening.wait_for(300ms), std::future_status::timeout) << "the server never answers";
    reader.interrupt();
    ASSERT_EQ(opening.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(opening.get(), Result::stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - started, dvrMpeg4StreamReader::waitLimit / 2);
}

TEST(dvrMpeg4StreamReader, ASilentServerCostsTheWaitLimit) {
    dvrSilentListener silent;
    dvrMpeg4StreamReader reader;
    reader.setWaitLimit(300ms);
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.open(sourceFor("127.0.0.1:" + std::to_string(silent.port()))), Result::timedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_NE(reader.failure().find("no answer"), std::string::npos) << reader.failure();
}

TEST(dvrMpeg4StreamReader, CredentialsGoAsBasicAuthenticationAndNeverIntoTheFailure) {
    dvrCapturedLog log;
    dvrTestHttpServer server;
    server.setMode(dvrTestHttpServer::Mode::notFoundPage);
    dvrMpeg4StreamReader reader;
    EXPECT_EQ(reader.open(sourceFor("127.0.0.1:" + std::to_string(server.port()), "admin", "pa:ss@1")),
              Result::failed);
    ASSERT_GE(server.requestCount(), 1u);
    dvrTestHttpServer::Request first = server.requests().front();
    EXPECT_EQ(first.line, "GET /mpeg4 HTTP/1.1");
    // "admin:pa:ss@1" in Base64.
    EXPECT_EQ(first.authorization, "Basic YWRtaW46cGE6c3NAMQ==");
    EXPECT_NE(reader.failure().find("404"), std::string::npos) << reader.failure();
    EXPECT_EQ(reader.failure().find("pa:ss"), std::string::npos);
    EXPECT_EQ(log.all().find("pa:ss"), std::string::npos);
}

TEST(dvrMpeg4StreamReader, ACameraStreamInIrregularChunksBehindDigestAuthentication) {
    // 640 x 480 from the camera; the picture is scaled whatever comes.
    dvrTestStreamServer server(dvrTestMpeg4Stream::encode(640, 480, 20, 10));
    server.setDigestRequired(true);
    dvrMpeg4StreamReader reader;
    ASSERT_EQ(reader.open(sourceFor("127.0.0.1:" + std::to_string(server.port()), "admin", "pa:ss@1")),
              Result::opened)
        << reader.failure();
    std::vector<std::uint8_t> picture(dvrMpeg4StreamReader::pictureSize);
    for (int n = 0; n < 3; ++n)
        ASSERT_EQ(reader.readPicture(picture.data()), Result::picture) << reader.failure();
    EXPECT_GT(lumaValues(picture).size(), 20u);
    std::vector<dvrTestStreamServer::Request> requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].line, "GET /mpeg4 HTTP/1.1");
    EXPECT_EQ(requests[0].authorization.rfind("Basic ", 0), 0u) << "credentials go with the first request";
    // The stream was answered to the last request, which proves the password by Digest.
    EXPECT_EQ(requests.back().authorization.rfind("Digest username=\"admin\"", 0), 0u)
        << requests.back().authorization;
    EXPECT_EQ(requests.back().authorization.find("pa:ss"), std::string::npos);
}

TEST(dvrMpeg4StreamReader, ProtocolsOutsideTheListAreNotOpened) {
    if (!dvrFfmpegStreamPeer::available())
        GTEST_SKIP() << "no ffmpeg";
    // A stream the reader would decode, were it allowed to read files.
    dvrTemporaryDirectory directory;
    std::string file = directory.file("stream.m4v");
    ASSERT_EQ(runShellCommand("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=64x48:rate=10 -t 1 "
                              "-c:v mpeg4 -f m4v " +
                              file)
                  .first,
              0);
    dvrMpeg4StreamReader reader;
    for (std::string url : {"file://" + file, file, std::string("data:,x")})
        EXPECT_EQ(reader.open({url, url, {}}), Result::failed) << url;
}

TEST(dvrMpeg4StreamReader, ReadingWhileClosedFails) {
    dvrMpeg4StreamReader reader;
    std::vector<std::uint8_t> picture(dvrMpeg4StreamReader::pictureSize);
    EXPECT_EQ(reader.readPicture(picture.data()), Result::failed);
}

} // namespace
