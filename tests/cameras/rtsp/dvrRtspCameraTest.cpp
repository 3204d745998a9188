#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/capture/dvrFrameSink.h"
#include "cameras/codec/dvrCodec.h"
#include "cameras/image/dvrImage.h"
#include "cameras/rtsp/dvrCamera_rtsp.h"
#include "core/console/dvrCommand.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/rtsp/dvrBoard_rtsp.h"
#include "tests/support/cameras/dvrRtspTestServer.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

using namespace std::chrono_literals;

struct StoredFrame {
    dvrFrameRecord record;
    std::vector<std::uint8_t> data;
};

// Keeps what the capture thread hands to the recording storage.
class KeepingSink : public dvrFrameSink {
public:
    KeepingSink() { install(this); }
    ~KeepingSink() override { remove(this); }

    bool addFrame(const dvrFrameRecord& record, const std::uint8_t* data, std::size_t size) override {
        std::lock_guard<std::mutex> guard(lock_);
        frames_.push_back({record, std::vector<std::uint8_t>(data, data + size)});
        return true;
    }
    std::vector<StoredFrame> frames() const {
        std::lock_guard<std::mutex> guard(lock_);
        return frames_;
    }
    std::size_t count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return frames_.size();
    }

private:
    mutable std::mutex lock_;
    std::vector<StoredFrame> frames_;
};

void set(dvrCamera_rtsp& camera, const std::string& line) {
    camera.applySet(dvrCommand::parse("set camera " + camera.getName() + " " + line));
}

// An RTSP camera on input 0 of its own board that records every frame it gets, over TCP from the
// server; it starts once the test has set what else it needs.
struct TestCamera {
    TestCamera(const char* name, const std::string& url) : camera(&board) {
        EXPECT_TRUE(camera.attach(0));
        camera.setName(name);
        set(camera, "recordbyruleC string ");
        set(camera, "transport int 1");
        set(camera, "url string " + url);
    }
    bool start() {
        if (!camera.init())
            return false;
        camera.start();
        return true;
    }

    dvrBoard_rtsp board;
    dvrCamera_rtsp camera;
};

// The camera's picture: planar 4:2:0 of that size holding testsrc2's colours, not black or grey.
void expectColourfulPicture(dvrCamera_rtsp& camera, int width, int height) {
    std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
    const dvrImage* image = camera.getImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format(), dvrImage::formatPlanar420);
    EXPECT_EQ(image->width(), width);
    EXPECT_EQ(image->height(), height);
    const dvrImage::PlaneLayout layout = image->planeLayout();
    const std::uint8_t* pixels = image->captureBuffer();
    std::vector<bool> luma(256), chroma(256);
    for (std::size_t at = 0; at < layout.offset[1]; ++at)
        luma[pixels[at]] = true;
    for (std::size_t at = layout.offset[1]; at < image->frameSize(); ++at)
        chroma[pixels[at]] = true;
    EXPECT_GT(std::count(luma.begin(), luma.end(), true), 50);
    EXPECT_GT(std::count(chroma.begin(), chroma.end(), true), 20);
}

// Whether the Annex B data holds a NAL unit of every type asked for.
bool holdsUnits(const std::vector<std::uint8_t>& data, bool hevc, std::vector<int> types) {
    for (std::size_t at = 0; at + 3 < data.size(); ++at) {
        if (data[at] != 0 || data[at + 1] != 0 || data[at + 2] != 1)
            continue;
        int type = hevc ? (data[at + 3] >> 1) & 0x3F : data[at + 3] & 0x1F;
        types.erase(std::remove(types.begin(), types.end(), type), types.end());
    }
    return types.empty();
}

struct Recording {
    std::string codec;
    std::string transport; // the server's, and the camera's "transport"
    int transportSetting;
    std::string auth;
    bool bFrames = false;
};

// Playback's way: a decoder made from the stored code, fed the stored frames in their order.
// With B-frames each picture comes one frame later.
void expectDecodedFromStoredFrames(const std::vector<StoredFrame>& frames, const std::string& code, bool bFrames) {
    dvrImage image(320, 240, dvrImage::formatUYVY, 2);
    auto encoder = dvrCodec::create(code, &image, dvrCodec::modeEncoder, -1);
    ASSERT_NE(encoder, nullptr);
    EXPECT_FALSE(encoder->open()) << "the recorder never encodes " << code;
    auto decoder = dvrCodec::create(code, &image, dvrCodec::modeDecoder, -1);
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(decoder->open());
    std::size_t pictures = 0;
    for (const StoredFrame& frame : frames) {
        ASSERT_LE(frame.data.size(), dvrImage::compressedCapacity);
        std::memcpy(image.compressedBuffer(), frame.data.data(), frame.data.size());
        image.setCompressed(frame.data.size(), frame.record.keyFrame != 0);
        if (decoder->decompress())
            ++pictures;
    }
    EXPECT_EQ(pictures, frames.size() - (bFrames ? 1 : 0));
    // testsrc2 is anything but grey.
    const std::uint8_t* pixels = image.captureBuffer();
    EXPECT_NE(std::count(pixels, pixels + image.frameSize(), pixels[1]), std::ptrdiff_t(image.frameSize()));
}

class dvrRtspCameraRecording : public ::testing::TestWithParam<Recording> {};

TEST_P(dvrRtspCameraRecording, StoresAStreamThatDecodesAloneFromItsFirstKeyFrame) {
    if (!dvrRtspTestServer::available())
        GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg";
    const Recording& recording = GetParam();
    const bool hevc = recording.codec == "h265";
    dvrTemporaryDirectory directory;
    dvrRtspTestServer::Options options;
    options.clip.codec = recording.codec;
    options.clip.seconds = 2;
    options.clip.bFrames = recording.bFrames;
    options.transport = recording.transport;
    options.auth = recording.auth;
    options.user = "viewer";
    options.password = "p@ss:word";
    dvrRtspTestServer server(options);
    std::string clip = dvrRtspTestServer::makeClip(options.clip, directory.path());
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(server.start(clip));

    dvrCapturedLog log;
    dvrLog::setVerbose(true);
    KeepingSink sink;
    dvrBoard_rtsp board;
    board.getSettings()->setInt("ID", 4);
    dvrCamera_rtsp camera(&board);
    ASSERT_TRUE(camera.attach(2));
    camera.setName("Door");
    set(camera, "framerate int 25");
    set(camera, "resolution int 1");
    set(camera, "recordbyruleC string ");
    set(camera, "transport int " + std::to_string(recording.transportSetting));
    // Credentials typed into the URL move to their own settings.
    set(camera, "url string rtsp://viewer:p%40ss%3Aword@127.0.0.1:" + std::to_string(server.port()) + "/cam");
    EXPECT_EQ(camera.getSettings()->getText("url"), server.url());
    EXPECT_EQ(camera.getSettings()->getText("user"), "viewer");
    EXPECT_EQ(camera.getSettings()->getText("password"), "p@ss:word");
    ASSERT_TRUE(camera.init());
    camera.start();
    EXPECT_EQ(camera.getSettings()->getText("path"), server.url());

    // The clip holds 50 frames; the stream ends with it.
    ASSERT_TRUE(eventually([&] { return sink.count() >= 45; })) << log.all();
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::waitingForImage; })) << log.all();
    camera.stop();
    dvrLog::setVerbose(false);

    std::vector<StoredFrame> frames = sink.frames();
    ASSERT_TRUE(frames.front().record.keyFrame) << "nothing is stored before the first key frame";
    std::string path = directory.file("stored." + recording.codec);
    std::ofstream out(path, std::ios::binary);
    int keyFrames = 0;
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const StoredFrame& frame = frames[index];
        EXPECT_EQ(frame.record.code, dvrFrameRecord::codeOf(hevc ? "H265" : "H264"));
        EXPECT_EQ(frame.record.width, 320u);
        EXPECT_EQ(frame.record.height, 240u);
        EXPECT_EQ(frame.record.boardId, 4u);
        EXPECT_EQ(frame.record.input, 2u);
        if (frame.record.keyFrame) {
            ++keyFrames;
            EXPECT_TRUE(holdsUnits(frame.data, hevc, hevc ? std::vector<int>{32, 33, 34} : std::vector<int>{7, 8}))
                << "key frame " << index << " lacks its parameter sets";
        }
        out.write(reinterpret_cast<const char*>(frame.data.data()), static_cast<std::streamsize>(frame.data.size()));
    }
    out.close();
    EXPECT_GE(keyFrames, 2);
    // About 40 ms a frame, from the stream's own times.
    std::int64_t first = std::int64_t(frames.front().record.seconds) * 1000 + frames.front().record.milliseconds;
    std::int64_t last = std::int64_t(frames.back().record.seconds) * 1000 + frames.back().record.milliseconds;
    double perFrame = double(last - first) / double(frames.size() - 1);
    EXPECT_NEAR(perFrame, 40.0, 8.0) << [&] {
        std::string times;
        for (const StoredFrame& frame : frames)
            times += std::to_string(frame.record.seconds % 100) + "." + std::to_string(frame.record.milliseconds) + " ";
        return times;
    }();

    auto [probed, probe] = runShellCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                                           "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "'");
    EXPECT_EQ(probed, 0);
    EXPECT_EQ(probe, "320,240," + std::to_string(frames.size()) + "\n");
    auto [decoded, messages] = runShellCommand("ffmpeg -nostdin -v error -i '" + path + "' -f null -");
    EXPECT_EQ(decoded, 0);
    EXPECT_EQ(messages, "");
    expectDecodedFromStoredFrames(frames, hevc ? "H265" : "H264", recording.bFrames);
    // A camera given the code for its own frames gets no encoder.
    EXPECT_FALSE(camera.setCodec("H264", dvrCamera::localCodecMode, -1));
    EXPECT_TRUE(log.contains("Couldn't init the image compressor"));
    EXPECT_TRUE(camera.setCodec("H264", dvrCamera::remoteCodecMode, -1));

    // "Half size".
    expectColourfulPicture(camera, 160, 120);
    EXPECT_FALSE(log.contains("p@ss:word")) << log.all();
    EXPECT_FALSE(log.contains("p%40ss")) << log.all();
}

INSTANTIATE_TEST_SUITE_P(Streams, dvrRtspCameraRecording,
                         ::testing::Values(Recording{"h264", "tcp", 1, "digest"},
                                           Recording{"h265", "udp", 2, "basic"},
                                           Recording{"h264", "tcp", 0, "none", true}),
                         [](const auto& info) {
                             return info.param.codec + "_" + info.param.transport + "_" + std::to_string(info.param.transportSetting) +
                                    (info.param.bFrames ? "_bframes" : "");
                         });

TEST(dvrRtspCamera, ComesBackAfterTheServerRestartsAndLogsAWrongLoginWithoutThePassword) {
    if (!dvrRtspTestServer::available())
        GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg";
    dvrTemporaryDirectory directory;
    dvrRtspTestServer::Options options;
    options.clip.seconds = 20;
    options.auth = "digest";
    options.user = "admin";
    options.password = "right";
    options.parameterSetsInBand = true;
    dvrRtspTestServer server(options);
    std::string clip = dvrRtspTestServer::makeClip(options.clip, directory.path());
    ASSERT_TRUE(server.start(clip));

    dvrCapturedLog log;
    KeepingSink sink;
    TestCamera yard("Yard", server.url());
    dvrCamera_rtsp& camera = yard.camera;
    set(camera, "user string admin");
    set(camera, "password string wrong-secret");
    ASSERT_TRUE(yard.start());
    ASSERT_TRUE(eventually([&] { return log.contains("401"); })) << log.all();
    EXPECT_EQ(camera.getStatus(), dvrCamera::connecting);
    EXPECT_FALSE(log.contains("wrong-secret")) << log.all();

    set(camera, "password string right");
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::imagesArriving; })) << log.all();
    ASSERT_TRUE(eventually([&] { return sink.count() >= 10; })) << log.all();

    server.stop();
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::waitingForImage; })) << log.all();
    std::size_t before = sink.count();
    ASSERT_TRUE(server.start(clip));
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::imagesArriving; })) << log.all();
    ASSERT_TRUE(eventually([&] { return sink.count() >= before + 10; })) << log.all();
    camera.stop();
    // The pause before the new connection shows in the times; it ends at a key frame.
    std::vector<StoredFrame> frames = sink.frames();
    auto time = [&](std::size_t index) {
        return std::int64_t(frames[index].record.seconds) * 1000 + frames[index].record.milliseconds;
    };
    std::size_t resumed = 1;
    while (resumed < frames.size() && time(resumed) - time(resumed - 1) < 500)
        ++resumed;
    ASSERT_LT(resumed, frames.size());
    EXPECT_TRUE(frames[resumed].record.keyFrame) << "recording resumes at a key frame";
    EXPECT_FALSE(log.contains("right@")) << log.all();
}

// A camera that changes its picture size within a connection: the frames after the change say
// their new size and start at its key frame, and the image takes the new "resolution" size.
TEST(dvrRtspCamera, FollowsANewPictureSizeWithinTheConnection) {
    if (!dvrRtspTestServer::available())
        GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg";
    dvrTemporaryDirectory directory;
    dvrRtspTestServer::Options options;
    options.clip.seconds = 4;
    options.clip.laterSize = "640x360";
    options.parameterSetsInBand = true;
    options.transport = "tcp";
    dvrRtspTestServer server(options);
    std::string clip = dvrRtspTestServer::makeClip(options.clip, directory.path());
    ASSERT_FALSE(clip.empty());
    ASSERT_TRUE(server.start(clip));

    dvrCapturedLog log;
    KeepingSink sink;
    TestCamera gate("Gate", server.url());
    dvrCamera_rtsp& camera = gate.camera;
    set(camera, "framerate int 25");
    set(camera, "resolution int 1");
    ASSERT_TRUE(gate.start());
    // 100 frames, half of them at each size; the stream ends with the clip.
    ASSERT_TRUE(eventually([&] { return sink.count() >= 90; })) << log.all();
    auto imageSize = [&] {
        std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
        const dvrImage* image = camera.getImage();
        return image ? std::make_pair(image->width(), image->height()) : std::make_pair(0, 0);
    };
    EXPECT_TRUE(eventually([&] { return imageSize() == std::make_pair(320, 180); })) << imageSize().first;
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::waitingForImage; })) << log.all();
    camera.stop();
    EXPECT_TRUE(log.contains("changes from 320 x 240 to 640 x 360")) << log.all();

    std::vector<StoredFrame> frames = sink.frames();
    std::size_t changed = 0;
    while (changed < frames.size() && frames[changed].record.width == 320)
        ++changed;
    ASSERT_LT(changed, frames.size());
    EXPECT_GE(changed, 40u);
    EXPECT_TRUE(frames[changed].record.keyFrame) << "the new size starts at its key frame";
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const bool later = index >= changed;
        EXPECT_EQ(frames[index].record.width, later ? 640u : 320u) << index;
        EXPECT_EQ(frames[index].record.height, later ? 360u : 240u) << index;
    }
    // The frames of the new size decode alone, as playback takes them.
    std::string path = directory.file("later.h264");
    {
        std::ofstream out(path, std::ios::binary);
        for (std::size_t index = changed; index < frames.size(); ++index)
            out.write(reinterpret_cast<const char*>(frames[index].data.data()),
                      static_cast<std::streamsize>(frames[index].data.size()));
    }
    auto [probed, probe] = runShellCommand("ffprobe -v error -count_frames -select_streams v -show_entries "
                                           "stream=width,height,nb_read_frames -of csv=p=0 '" + path + "'");
    EXPECT_EQ(probe, "640,360," + std::to_string(frames.size() - changed) + "\n");
}

// A camera that falls silent without closing its connection is connected again after the wait
// limit; recording resumes at a key frame.
TEST(dvrRtspCamera, ConnectsAgainWhenTheCameraFallsSilent) {
    if (!dvrRtspTestServer::available())
        GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg";
    dvrTemporaryDirectory directory;
    dvrRtspTestServer::Options options;
    options.clip.seconds = 30;
    options.parameterSetsInBand = true;
    options.transport = "tcp";
    dvrRtspTestServer server(options);
    std::string clip = dvrRtspTestServer::makeClip(options.clip, directory.path());
    ASSERT_TRUE(server.start(clip));

    dvrCapturedLog log;
    KeepingSink sink;
    TestCamera shed("Shed", server.url());
    dvrCamera_rtsp& camera = shed.camera;
    camera.setWaitLimit(1500ms);
    ASSERT_TRUE(shed.start());
    ASSERT_TRUE(eventually([&] { return sink.count() >= 10; })) << log.all();
    // "Full size": the decoded planes as they are.
    expectColourfulPicture(camera, 320, 240);
    server.silence(true);
    ASSERT_TRUE(eventually([&] { return log.contains("no stream from"); })) << log.all();
    EXPECT_EQ(camera.getStatus(), dvrCamera::waitingForImage);
    const std::size_t before = sink.count();
    server.silence(false);
    ASSERT_TRUE(eventually([&] { return sink.count() >= before + 10; })) << log.all();
    EXPECT_EQ(camera.getStatus(), dvrCamera::imagesArriving);
    camera.stop();
    std::vector<StoredFrame> frames = sink.frames();
    EXPECT_TRUE(frames[before].record.keyFrame) << "recording resumes at a key frame";
}

TEST(dvrRtspCamera, RefusesOtherSchemesAndWaitsWithoutAUrl) {
    struct Case {
        const char* url;
        bool logged;
    } cases[] = {{"", false}, {"file:///etc/passwd", true}, {"http://127.0.0.1/video", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        dvrCapturedLog log;
        dvrBoard_rtsp board;
        dvrCamera_rtsp camera(&board);
        ASSERT_TRUE(camera.attach(0));
        camera.setName("Lane");
        set(camera, std::string("url string ") + c.url);
        ASSERT_TRUE(camera.init());
        camera.start();
        EXPECT_EQ(camera.getStatus(), dvrCamera::noConnection);
        EXPECT_EQ(log.contains("\"url\" is refused"), c.logged) << log.all();
        camera.stop();
    }
}

} // namespace
