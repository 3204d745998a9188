/*
 * Runs the MPEG-4 video server camera against live and silent network peers and checks what
 * reaches the frame sink. The first test streams from an ffmpeg peer and checks each stored
 * record's size, codec, board ID and input. It reads the JPEG header of the first stored picture,
 * then kills and restarts the peer to see the camera fall back to waiting and recover, with one
 * log line each way. The second test puts eight cameras on a listener that never answers and
 * checks that start and stop do not block on the network.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <turbojpeg.h>
#include <utility>
#include <vector>

#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/capture/dvrFrameSink.h"
#include "cameras/vivotek/dvrCamera_mpeg4_vivotek.h"
#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/devices/dvrFfmpegStreamPeer.h"
#include "tests/support/devices/dvrSilentListener.h"

namespace {

using namespace std::chrono_literals;

// Keeps the records of the frames the capture thread hands over.
class RecordSink : public dvrFrameSink {
public:
    // The sink installs itself when constructed and removes itself when destroyed. In the test it
    // is declared before the board and camera, so it outlives them.
    RecordSink() { install(this); }
    ~RecordSink() override { remove(this); }

    // This runs on the capture thread, hence the lock. Only the first frame's bytes are kept, for
    // the JPEG check, and returning true accepts every frame.
    bool addFrame(const dvrFrameRecord& record, const std::uint8_t* data, std::size_t size) override {
        std::lock_guard<std::mutex> guard(lock_);
        records_.push_back(record);
        if (first_.empty())
            first_.assign(data, data + size);
        return true;
    }
    std::vector<std::uint8_t> firstFrame() const {
        std::lock_guard<std::mutex> guard(lock_);
        return first_;
    }
    std::size_t count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return records_.size();
    }
    std::vector<dvrFrameRecord> records() const {
        std::lock_guard<std::mutex> guard(lock_);
        return records_;
    }

private:
    mutable std::mutex lock_;
    std::vector<dvrFrameRecord> records_;
    std::vector<std::uint8_t> first_;
};

// The size a JPEG picture declares, {0, 0} when it is none.
std::pair<int, int> jpegSize(const std::vector<std::uint8_t>& jpeg) {
    // Only the header is parsed. A failed parse gives {0, 0}, which cannot equal a real picture
    // size.
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                            &subsampling, &colourspace) != 0)
        width = height = 0;
    tjDestroy(handle);
    return {width, height};
}

// Settings go through the same set-command path the console uses: the host, 25 frames a second,
// codec 1 and an empty recordbyruleC value.
void configure(dvrCamera_mpeg4_vivotek& camera, const std::string& name, const std::string& host) {
    camera.setName(name);
    for (const std::string& line : {"host string " + host, std::string("framerate int 25"),
                                    std::string("codec int 1"), std::string("recordbyruleC string ")})
        camera.applySet(dvrCommand::parse("set camera " + name + " " + line));
}

TEST(dvrVivotekCameraStream, RecordsALiveSourceAndComesBackAfterItEnds) {
    if (!dvrFfmpegStreamPeer::available())
        GTEST_SKIP() << "no ffmpeg";
    dvrCapturedLog log;
    RecordSink sink;
    dvrFfmpegStreamPeer peer;
    ASSERT_TRUE(peer.start());
    dvrBoard_mpeg4_vivotek board;
    // The board ID set here must show up as boardId 21 in every record checked below.
    board.getSettings()->setInt("ID", 21);
    board.start();
    dvrCamera_mpeg4_vivotek camera(&board);
    // The camera is attached to input 7, while the log lines checked at the end name input 8, one
    // higher.
    ASSERT_TRUE(camera.attach(7));
    // The whole URL, as a server with its own path is set up.
    configure(camera, "Gate", peer.url());
    ASSERT_TRUE(camera.init());
    camera.start();
    // Right after start the status is connecting, so start returns before any frame arrives.
    EXPECT_EQ(camera.getStatus(), dvrCamera::connecting);
    ASSERT_TRUE(eventually([&] { return sink.count() >= 5; })) << log.all();
    EXPECT_EQ(camera.getStatus(), dvrCamera::imagesArriving);
    for (const dvrFrameRecord& record : sink.records()) {
        EXPECT_EQ(record.width, 352u);
        EXPECT_EQ(record.height, 288u);
        EXPECT_EQ(record.code, dvrFrameRecord::codeOf("MJPG")) << "the camera's own codec";
        EXPECT_EQ(record.boardId, 21u);
        EXPECT_EQ(record.input, 7u);
        EXPECT_GT(record.compressedSize, 0u);
    }
    EXPECT_EQ(jpegSize(sink.firstFrame()), std::make_pair(352, 288)) << "the stored bytes are the picture";

    peer.kill();
    // Killing the peer ends the stream. The camera must reach waitingForImage rather than stop, so
    // restarting the peer on the same URL is enough to resume.
    ASSERT_TRUE(eventually([&] { return camera.getStatus() == dvrCamera::waitingForImage; }));
    // Counting from here means the second wait needs five new frames, not ones already recorded.
    std::size_t recorded = sink.count();
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(eventually([&] { return sink.count() >= recorded + 5; })) << log.all();
    EXPECT_EQ(camera.getStatus(), dvrCamera::imagesArriving);
    camera.stop();
    // One message when the stream went, one when it came back.
    EXPECT_EQ(log.count("[BOARD] Video server input 8: the stream ended"), 1u) << log.all();
    EXPECT_EQ(log.count("[BOARD] Video server input 8: the stream from"), 1u) << log.all();
}

TEST(dvrVivotekCameraStream, StartAndStopReturnAtOnceWhileServersNeverAnswer) {
    dvrCapturedLog log;
    // The listener accepts connections but never replies, so every camera's connection stays
    // pending.
    dvrSilentListener silent;
    dvrBoard_mpeg4_vivotek board;
    board.start();
    std::vector<std::unique_ptr<dvrCamera_mpeg4_vivotek>> cameras;
    for (int input = 0; input < 8; ++input) {
        cameras.push_back(std::make_unique<dvrCamera_mpeg4_vivotek>(&board));
        ASSERT_TRUE(cameras.back()->attach(input));
        configure(*cameras.back(), "Silent" + std::to_string(input), "127.0.0.1");
        cameras.back()->applySet(dvrCommand::parse("set camera Silent" + std::to_string(input) +
                                                   " port string " + std::to_string(silent.port())));
        ASSERT_TRUE(cameras.back()->init());
    }
    // Start is timed across all eight cameras. If it waited on the network, it would take far
    // longer than 2 s.
    auto started = std::chrono::steady_clock::now();
    for (auto& camera : cameras)
        camera->start();
    auto startTook = std::chrono::steady_clock::now() - started;
    // This waits until every board input is actually connecting, so the stop below has pending
    // connections to abandon.
    for (int input = 0; input < 8; ++input)
        ASSERT_TRUE(eventually(
            [&] { return board.inputState(input) == dvrBoard_mpeg4_vivotek::InputState::connecting; }));
    for (auto& camera : cameras)
        EXPECT_EQ(camera->getStatus(), dvrCamera::connecting);
    auto stopping = std::chrono::steady_clock::now();
    for (auto& camera : cameras)
        camera->stop();
    auto stopTook = std::chrono::steady_clock::now() - stopping;
    // The network limit is 10 s per input; both stay far below one of them.
    EXPECT_LT(startTook, 2s);
    EXPECT_LT(stopTook, 2s);
    // After stop, every input is back to idle, so no connection attempt outlives its camera.
    for (int input = 0; input < 8; ++input)
        EXPECT_EQ(board.inputState(input), dvrBoard_mpeg4_vivotek::InputState::idle);
}

} // namespace
