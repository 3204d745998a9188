#include <gtest/gtest.h>

#include <cstdlib>

#include "cameras/image/dvrImage.h"
#include "core/log/dvrLog.h"
#include "playback/dvrCamera_viewer.h"
#include "playback/dvrView_local.h"
#include "storage/dvrIndexRow.h"
#include "tests/support/cameras/dvrPsnr.h"
#include "tests/support/cameras/dvrTestH264Stream.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/playback/dvrRecordedStore.h"
#include "tests/support/playback/dvrTestClock.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

constexpr std::int64_t base = 1700000000;

// One camera at 10 frames a second with a key frame every ten: frame i at base + i/10 s.
class dvrCameraViewerTest : public ::testing::Test {
protected:
    dvrCameraViewerTest() {
        camera_.pair = {1, 0};
        camera_.keyInterval = 10;
    }

    void recordSeconds(int seconds) {
        store_.record({camera_}, base, seconds, 10);
        store_.close();
    }

    void open() {
        dvrView::Options options;
        options.clock = clock_.function();
        view_ = dvrView_local::open(store_.store(), options, false);
        // Playing forward: the window reaches eight seconds ahead and holds every frame.
        view_->moveTo({base, 0});
        view_->setSpeed(1);
        view_->work(view_->connection());
        view_->activity();
        ASSERT_EQ(view_->viewers().size(), 1u);
        viewer_ = view_->viewers().front();
    }

    // Shows the picture at the time of frame `frame`: the next frame is the one shown.
    void showAtFrame(int frame) {
        view_->moveTo({base + frame / 10, (frame % 10) * 100});
        view_->activity();
    }

    // How like the picture of the frame the viewer shows is.
    double likeness(int frame) {
        const std::vector<std::uint8_t> expected =
            dvrRecordedStore::picture(camera_, store_.framesOf(camera_.pair)[static_cast<std::size_t>(frame)].picture);
        std::lock_guard<std::recursive_mutex> guard(viewer_->imageLock());
        dvrImage* image = viewer_->getImage();
        if (!image || image->frameSize() != expected.size())
            return 0;
        return dvrPsnr(image->captureBuffer(), expected.data(), expected.size());
    }

    std::int64_t rowKeyOf(int frame) {
        const auto& made = store_.framesOf(camera_.pair)[static_cast<std::size_t>(frame)];
        for (const dvrIndexRow& row : readAllRows(store_.indexPath()))
            if (row.time == made.time && row.milliseconds == made.milliseconds)
                return row.key;
        return -1;
    }

    dvrRecordedStore store_;
    dvrRecordedStore::Camera camera_;
    dvrTestClock clock_{base + 1000};
    std::unique_ptr<dvrView_local> view_;
    dvrCamera_viewer* viewer_ = nullptr;
};

TEST_F(dvrCameraViewerTest, DecodesOnlyWhatThePictureAtThePositionNeeds) {
    recordSeconds(4);
    open();
    struct Step {
        const char* name;
        int position; // the frame whose time the position takes; the next one is shown
        std::uint64_t decoded;
    } steps[] = {
        {"into a group: from its key frame", 11, 3},
        {"forward in the group: only the new frames", 14, 3},
        {"back in the group: from its key frame again", 12, 4},
        {"one forward", 13, 1},
        {"to the end of the group", 18, 5},
        {"onto the next key frame: that frame alone", 19, 1},
        {"back into the group before, whose copies were let go", 16, 8},
        {"the same position again: nothing", 16, 0},
    };
    for (const Step& step : steps) {
        const std::uint64_t decodedBefore = viewer_->decodedFrames();
        const std::uint64_t shownBefore = viewer_->shownPictures();
        showAtFrame(step.position);
        EXPECT_EQ(viewer_->decodedFrames() - decodedBefore, step.decoded) << step.name;
        EXPECT_EQ(viewer_->shownPictures() - shownBefore, step.decoded ? 1u : 0u) << step.name;
        EXPECT_GT(likeness(step.position + 1), 30.0) << step.name;
    }
    // Copies behind the group shown are let go.
    EXPECT_LT(viewer_->frameStore().heldCopies(), viewer_->frameStore().size());
}

TEST_F(dvrCameraViewerTest, KeyFlagOfTheIndexCountsAndItsMismatchIsToldOnlyWhenVerbose) {
    recordSeconds(3);
    ASSERT_TRUE(runSql(store_.indexPath(), "UPDATE Datum SET flags = flags | 1 WHERE id = " + std::to_string(rowKeyOf(13))));
    for (bool verbose : {false, true}) {
        dvrCapturedLog log;
        dvrLog::setVerbose(verbose);
        open();
        dvrLog::setVerbose(false);
        EXPECT_EQ(log.contains("Header and database mismatch!"), verbose) << log.all();
        const std::uint64_t before = viewer_->decodedFrames();
        showAtFrame(13); // frame 14 from frame 13, which the index calls a key frame
        EXPECT_EQ(viewer_->decodedFrames() - before, 2u) << "verbose " << verbose;
    }
}

TEST_F(dvrCameraViewerTest, NonKeyFrameAfterACodecChangeShowsNothing) {
    store_.record({camera_}, base, 1, 10);
    dvrRecordedStore::Camera smaller = camera_;
    smaller.width = 176;
    smaller.height = 144;
    store_.recordFrame(smaller, base + 1, 0, false); // the new size's key frame is lost
    for (int frame = 1; frame < 5; ++frame)
        store_.recordFrame(smaller, base + 1, frame * 100);
    store_.close();
    open();
    showAtFrame(8);
    const std::uint64_t shown = viewer_->shownPictures();
    ASSERT_GE(shown, 1u);
    ASSERT_GT(likeness(9), 30.0);
    for (int milliseconds : {0, 200}) {
        view_->moveTo({base + 1, milliseconds});
        view_->activity();
        EXPECT_EQ(viewer_->shownPictures(), shown) << milliseconds;
        std::lock_guard<std::recursive_mutex> guard(viewer_->imageLock());
        EXPECT_EQ(viewer_->getImage()->width(), 352);
    }
}

// A camera's H.264 frames above the 256 KiB that encoders write play back; a record that claims
// more than storage reads is skipped with a log line.
TEST_F(dvrCameraViewerTest, LargeStreamFramesPlayBackAndLargerRecordsAreSkipped) {
    camera_.codec = "H264";
    camera_.width = 1280;
    camera_.height = 720;
    const std::vector<dvrTestH264Frame> frames = dvrTestH264Stream::encode(camera_.width, camera_.height, 10, 5);
    if (frames.empty())
        GTEST_SKIP() << "no libx264";
    ASSERT_EQ(frames.size(), 10u);
    for (const dvrTestH264Frame& frame : frames) {
        ASSERT_GT(frame.bytes.size(), 262144u);
        ASSERT_LT(frame.bytes.size(), dvrCamera_viewer::largestFrame);
    }
    store_.recordStream(camera_, base, 10, frames);
    store_.close();
    // Frame 8 claims one byte more than storage reads.
    ASSERT_TRUE(runSql(store_.indexPath(), "UPDATE Datum SET bytes = " +
                                               std::to_string(dvrCamera_viewer::largestFrame + 1) +
                                               " WHERE id = " + std::to_string(rowKeyOf(8))));
    dvrCapturedLog log;
    open();
    // The luminance of the picture shown against the frame's own picture: lossless, so alike.
    auto difference = [&](int frame) {
        const std::vector<std::uint8_t> expected = dvrTestH264Stream::luminance(camera_.width, camera_.height, frame);
        std::lock_guard<std::recursive_mutex> guard(viewer_->imageLock());
        dvrImage* image = viewer_->getImage();
        if (!image || image->width() != camera_.width || image->height() != camera_.height)
            return 1e9;
        double sum = 0;
        for (std::size_t sample = 0; sample < expected.size(); ++sample)
            sum += std::abs(int(image->captureBuffer()[2 * sample + 1]) - int(expected[sample]));
        return sum / static_cast<double>(expected.size());
    };
    std::uint64_t decoded = viewer_->decodedFrames();
    showAtFrame(6);
    EXPECT_EQ(viewer_->decodedFrames() - decoded, 3u) << "from the key frame 5 to frame 7";
    EXPECT_LT(difference(7), 1.0);
    showAtFrame(7);
    EXPECT_GT(difference(8), 1.0) << "frame 8 is not read";
    EXPECT_TRUE(log.contains("Skipped the frame")) << log.all();
    EXPECT_TRUE(log.contains("4194305")) << log.all();
}

} // namespace
