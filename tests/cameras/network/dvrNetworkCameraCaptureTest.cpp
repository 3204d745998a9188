/*
 * Runs network cameras against a local test HTTP server that serves JPEG pictures, and collects
 * the records the capture threads hand to the frame sink. The fixture opens the board, attaches
 * input 3 and points the camera at the server. Each test then calls init and start, and the camera
 * is stopped again in TearDown. Further tests check that a size mismatch asks for a restart and
 * that server faults and bad headers cost only pictures. Others check that alternating sizes keep
 * the request rate and the log quiet, and that a stalled fetch holds no lock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/capture/dvrFrameSink.h"
#include "cameras/image/dvrImage.h"
#include "cameras/network/dvrCamera_network.h"
#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/network/dvrBoard_http.h"
#include "tests/support/cameras/dvrTestHttpServer.h"
#include "tests/support/cameras/dvrTestJpeg.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"

namespace {

using namespace std::chrono_literals;

// Keeps the records of the frames the capture threads hand over.
class CollectingSink : public dvrFrameSink {
public:
    // The sink registers itself for its whole lifetime, so every frame handed over while it exists
    // reaches addFrame.
    CollectingSink() { install(this); }
    ~CollectingSink() override { remove(this); }

    // addFrame is called from capture threads, so the records are guarded. Waiters are notified
    // after the lock is released.
    bool addFrame(const dvrFrameRecord& record, const std::uint8_t*, std::size_t) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            records_.push_back(record);
        }
        changed_.notify_all();
        return true;
    }

    std::size_t count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return records_.size();
    }
    std::vector<dvrFrameRecord> records() const {
        std::lock_guard<std::mutex> guard(lock_);
        return records_;
    }
    bool waitForCount(std::size_t count) const {
        std::unique_lock<std::mutex> guard(lock_);
        // Waits at most 20 seconds and returns false if the count is not reached by then.
        return changed_.wait_for(guard, 20s, [&] { return records_.size() >= count; });
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<dvrFrameRecord> records_;
};

// One network camera recording through its capture thread from the test server, with moving
// pictures so that every frame has motion and is recorded.
class dvrNetworkCameraCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The board is opened before the camera attaches to it. Its ID of 17 reappears as boardId
        // in every record.
        ASSERT_TRUE(board.open());
        board.getSettings()->setInt("ID", 17);
        ASSERT_TRUE(camera.attach(3));
        camera.setName("Yard");
        dvrSettingSet* s = camera.getSettings();
        s->setInt("ctype", 600000);
        s->setText("host", "127.0.0.1");
        s->setText("port", std::to_string(server.port()));
        s->setInt("enable", 1);
        camera.applySet(dvrCommand::parse("set camera Yard framerate int 25"));
        camera.applySet(dvrCommand::parse("set camera Yard codec int 1"));
        // These short time-outs let the fault cases fail fast. The stall test replaces them with
        // the program's own.
        camera.setFetchTimeouts(1000ms, 300ms);
        // Four different pictures in turn give every frame motion, so every frame is recorded.
        server.setFrames(moving(320, 240));
    }
    void TearDown() override { camera.stop(); }

    static std::vector<std::vector<std::uint8_t>> moving(int width, int height) {
        std::vector<std::vector<std::uint8_t>> frames;
        for (int frame = 0; frame < 4; ++frame)
            frames.push_back(dvrTestJpeg::make(width, height, frame));
        return frames;
    }

    // What the core's refresh does for a camera marked "restartnow".
    void refresh() {
        // The restart runs only when the camera has set restartnow to 1. The flag is cleared only
        // after stop, init and start have run.
        if (camera.getSettings()->getInt("restartnow") != 1)
            return;
        camera.stop();
        camera.init();
        camera.start();
        camera.getSettings()->setInt("restartnow", 0);
    }

    dvrCapturedLog log;
    dvrTestHttpServer server;
    CollectingSink sink;
    dvrBoard_http board;
    dvrCamera_network camera{&board};
};

TEST_F(dvrNetworkCameraCaptureTest, PicturesAreRecordedThroughTheCaptureThread) {
    ASSERT_TRUE(camera.init());
    camera.start();
    ASSERT_TRUE(sink.waitForCount(5)) << log.all();
    camera.stop();
    for (const dvrFrameRecord& record : sink.records()) {
        EXPECT_EQ(record.width, 320u);
        EXPECT_EQ(record.height, 240u);
        EXPECT_EQ(record.boardId, 17u);
        EXPECT_EQ(record.input, 3u);
        EXPECT_EQ(record.code, dvrFrameRecord::codeOf("MJPG"));
        EXPECT_GT(record.compressedSize, 0u);
    }
    EXPECT_EQ(camera.failedGrabs(), 0);
    EXPECT_EQ(camera.getStatus(), dvrCamera::imagesArriving);
    // The camera builds its picture path from the host and port settings.
    EXPECT_EQ(camera.getSettings()->getText("path"),
              "http://127.0.0.1:" + std::to_string(server.port()) + "/oneshotimage.jpg");
}

// Resolution 1 against a server sending 352 × 288 makes the camera ask once for a restart,
// recording nothing meanwhile. After the refresh it records that size and force_size reads 1.
TEST_F(dvrNetworkCameraCaptureTest, HighAgainstACifCameraRestartsOnceAndThenFits) {
    server.setFrames(moving(352, 288));
    camera.applySet(dvrCommand::parse("set camera Yard resolution int 1"));
    ASSERT_TRUE(camera.init());
    camera.start();
    ASSERT_TRUE(eventually([&] { return camera.getSettings()->getInt("restartnow") == 1; }));
    EXPECT_EQ(sink.count(), 0u) << "nothing of the wrong size is recorded";
    refresh();
    ASSERT_TRUE(sink.waitForCount(5)) << log.all();
    camera.stop();
    for (const dvrFrameRecord& record : sink.records()) {
        EXPECT_EQ(record.width, 352u);
        EXPECT_EQ(record.height, 288u);
    }
    EXPECT_EQ(camera.sizeRestarts(), 1);
    EXPECT_EQ(camera.getSettings()->getInt("restartnow"), 0);
    EXPECT_EQ(camera.getSettings()->getInt("force_size"), 1);
    EXPECT_EQ(camera.failedGrabs(), 0);
    EXPECT_TRUE(log.contains("sends 352 x 288 pictures"));
}

struct FaultCase {
    const char* name;
    dvrTestHttpServer::Mode mode;
};

class dvrNetworkCameraCaptureFaults : public dvrNetworkCameraCaptureTest,
                                      public ::testing::WithParamInterface<FaultCase> {};

TEST_P(dvrNetworkCameraCaptureFaults, RecordNothingAndRecover) {
    ASSERT_TRUE(camera.init());
    camera.start();
    ASSERT_TRUE(sink.waitForCount(3)) << log.all();
    server.setMode(GetParam().mode);
    // Once one attempt has failed, every later one does until the server recovers.
    ASSERT_TRUE(eventually([&] { return camera.failedGrabs() >= 1; }));
    std::size_t recorded = sink.count();
    std::int64_t grabbed = camera.statistics().framesGrabbed();
    // Waiting for four failures leaves time for a stale picture to be recorded, which must not
    // happen.
    ASSERT_TRUE(eventually([&] { return camera.failedGrabs() >= 4; }));
    EXPECT_EQ(sink.count(), recorded) << "the old picture is not recorded again";
    EXPECT_EQ(camera.statistics().framesGrabbed(), grabbed);
    EXPECT_EQ(camera.getStatus(), dvrCamera::noConnection);

    server.setMode(dvrTestHttpServer::Mode::pictures);
    // Once the server sends pictures again, recording resumes and the recovery is logged.
    ASSERT_TRUE(sink.waitForCount(recorded + 3));
    EXPECT_EQ(camera.getStatus(), dvrCamera::imagesArriving);
    EXPECT_TRUE(log.contains("pictures arrive again"));
}

const FaultCase captureFaults[] = {
    {"stall", dvrTestHttpServer::Mode::stall},
    {"empty_body", dvrTestHttpServer::Mode::emptyBody},
    {"not_found_page", dvrTestHttpServer::Mode::notFoundPage},
    {"truncated_jpeg", dvrTestHttpServer::Mode::truncatedJpeg},
};

INSTANTIATE_TEST_SUITE_P(Faults, dvrNetworkCameraCaptureFaults, ::testing::ValuesIn(captureFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

struct BadHeaderCase {
    const char* name;
    dvrTestJpeg::BadHeader fault;
};

class dvrNetworkCameraBadHeader : public dvrNetworkCameraCaptureTest,
                                  public ::testing::WithParamInterface<BadHeaderCase> {};

TEST_P(dvrNetworkCameraBadHeader, CostsThatPictureAndNoMore) {
    ASSERT_TRUE(camera.init());
    camera.start();
    ASSERT_TRUE(sink.waitForCount(3)) << log.all();
    // One picture with a damaged header is queued before the normal ones.
    server.queuePictures({dvrTestJpeg::withBadHeader(dvrTestJpeg::make(320, 240), GetParam().fault)});
    ASSERT_TRUE(eventually([&] { return camera.failedGrabs() >= 1; }));
    std::size_t recorded = sink.count();
    ASSERT_TRUE(sink.waitForCount(recorded + 5)) << log.all();
    // Exactly one failure shows that only the bad picture was lost.
    EXPECT_EQ(camera.failedGrabs(), 1) << "the picture after the bad one is recorded";
    EXPECT_EQ(camera.getStatus(), dvrCamera::imagesArriving);
    EXPECT_TRUE(log.contains("pictures arrive again"));
}

const BadHeaderCase badHeaders[] = {
    {"quantisation_table_index", dvrTestJpeg::BadHeader::quantisationTableIndex},
    {"zero_width", dvrTestJpeg::BadHeader::zeroWidth},
    {"oversized_width", dvrTestJpeg::BadHeader::oversizedWidth},
};

INSTANTIATE_TEST_SUITE_P(Headers, dvrNetworkCameraBadHeader, ::testing::ValuesIn(badHeaders),
                         [](const ::testing::TestParamInfo<BadHeaderCase>& info) { return std::string(info.param.name); });

// Counts the captured log messages tagged [CAMERA].
std::size_t cameraLines(const dvrCapturedLog& log) {
    std::size_t count = 0;
    for (const std::string& message : log.messages())
        count += message.find("[CAMERA]") != std::string::npos ? 1 : 0;
    return count;
}

TEST_F(dvrNetworkCameraCaptureTest, PicturesOfAlternatingSizesKeepTheFrameRateAndTheLogQuiet) {
    constexpr int framerate = 5;
    camera.applySet(dvrCommand::parse("set camera Yard framerate int " + std::to_string(framerate)));
    // Pictures of 320 × 240 and 352 × 288 alternate, so every picture differs in size from the
    // last.
    server.setFrames({dvrTestJpeg::make(320, 240, 0), dvrTestJpeg::make(352, 288, 1)});
    ASSERT_TRUE(camera.init());
    camera.start();
    ASSERT_TRUE(server.waitForRequests(1));
    std::size_t firstRequests = server.requestCount();
    auto first = std::chrono::steady_clock::now();
    // The core's refresh, which restarts the camera whenever it asks for it.
    while (std::chrono::steady_clock::now() - first < 3s) {
        refresh();
        std::this_thread::sleep_for(20ms);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    // Requests per second after the first one. At frame rate 5 the limits below allow 4 to 6.
    double rate = static_cast<double>(server.requestCount() - firstRequests) / seconds;
    camera.stop();
    std::cout << "[ MEASURED ] " << rate << " requests per second at a frame rate of " << framerate << "\n";
    EXPECT_GE(camera.sizeRestarts(), 5) << "the camera still follows the size it is sent";
    EXPECT_LE(rate, framerate * 1.2);
    EXPECT_GE(rate, framerate * 0.8);
    // Many restarts may still leave at most 3 log messages.
    EXPECT_LE(log.messages().size(), 3u) << log.all();
}

TEST_F(dvrNetworkCameraCaptureTest, AnEndedEpisodeOfSizeChangesIsLoggedOnceWithItsCount) {
    server.setFrames({dvrTestJpeg::make(320, 240, 0), dvrTestJpeg::make(352, 288, 1)});
    ASSERT_TRUE(camera.init());
    camera.start();
    // Each poll runs the refresh too, so the camera keeps restarting while the sizes alternate.
    ASSERT_TRUE(eventually([&] {
        refresh();
        return camera.sizeRestarts() >= 3;
    }));
    // From here every picture is 352 × 288, which ends the episode of size changes.
    server.setFrames(moving(352, 288));
    EXPECT_TRUE(eventually([&] {
        refresh();
        return log.contains("picture size is steady again after");
    })) << log.all();
    std::size_t recorded = sink.count();
    ASSERT_TRUE(eventually([&] {
        refresh();
        return sink.count() >= recorded + 3;
    }));
    camera.stop();
    // The whole episode, including its end, adds at most two [CAMERA] lines.
    EXPECT_LE(cameraLines(log), 2u) << log.all();
}

TEST_F(dvrNetworkCameraCaptureTest, AStalledCameraHoldsNoLockAndStopsAtOnce) {
    // The program's own time-outs: only the stop can end this fetch early.
    camera.setFetchTimeouts(std::chrono::milliseconds(dvrHttpClient::connectTimeout),
                            std::chrono::milliseconds(dvrHttpClient::totalTimeout));
    server.setMode(dvrTestHttpServer::Mode::stall);
    dvrTestHttpServer other;
    other.setFrames(moving(320, 240));
    dvrCamera_network second(&board);
    ASSERT_TRUE(second.attach(4));
    second.setName("Door");
    second.getSettings()->setInt("ctype", 600000);
    second.getSettings()->setText("host", "127.0.0.1");
    second.getSettings()->setText("port", std::to_string(other.port()));
    second.getSettings()->setInt("enable", 1);
    second.applySet(dvrCommand::parse("set camera Door framerate int 25"));
    second.applySet(dvrCommand::parse("set camera Door codec int 1"));
    ASSERT_TRUE(camera.init());
    ASSERT_TRUE(second.init());
    camera.start();
    second.start();
    ASSERT_TRUE(server.waitForStall());
    {
        // Settings, the panel and the network server can reach the camera while it waits.
        std::unique_lock<std::recursive_mutex> codec(camera.codecLock(), std::try_to_lock);
        std::unique_lock<std::recursive_mutex> image(camera.imageLock(), std::try_to_lock);
        EXPECT_TRUE(codec.owns_lock());
        EXPECT_TRUE(image.owns_lock());
    }
    // The other camera records meanwhile.
    ASSERT_TRUE(sink.waitForCount(3));
    // Stopping must end the stalled camera before its fetch times out. The stalled camera never
    // grabbed a frame.
    camera.stop();
    EXPECT_FALSE(camera.isStarted());
    second.stop();
    EXPECT_EQ(camera.statistics().framesGrabbed(), 0);
}

} // namespace
