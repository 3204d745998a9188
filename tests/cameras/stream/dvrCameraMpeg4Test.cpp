#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/capture/dvrFrameSink.h"
#include "cameras/image/dvrImage.h"
#include "cameras/stream/dvrCamera_mpeg4.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/dvrBoard.h"
#include "tests/support/cameras/dvrTestMpeg4Stream.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"

namespace {

constexpr int width = 320;
constexpr int height = 240;

struct StoredFrame {
    dvrFrameRecord record;
    std::vector<std::uint8_t> bytes;
};

// Keeps what the camera hands over; refuses a number of times, as a full queue does.
class CollectingSink : public dvrFrameSink {
public:
    CollectingSink() { install(this); }
    ~CollectingSink() override { remove(this); }

    bool addFrame(const dvrFrameRecord& record, const std::uint8_t* data, std::size_t size) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (refusals > 0) {
            --refusals;
            return false;
        }
        frames.push_back({record, std::vector<std::uint8_t>(data, data + size)});
        return true;
    }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock_);
        return frames.size();
    }

    std::mutex lock_;
    std::vector<StoredFrame> frames;
    int refusals = 0;
};

class dvrCameraMpeg4Test : public testing::Test {
protected:
    static void SetUpTestSuite() {
        encoded_ = new std::vector<dvrTestMpeg4Frame>(dvrTestMpeg4Stream::encode(width, height, 24, 10));
    }
    static void TearDownTestSuite() { delete encoded_; }

    void SetUp() override {
        ASSERT_EQ(encoded_->size(), 24u);
        ASSERT_TRUE(camera.attach(2));
        board.getSettings()->setInt("ID", 5);
    }

    bool receive(std::size_t index) {
        const dvrTestMpeg4Frame& source = (*encoded_)[index];
        dvrCamera_mpeg4::StreamFrame frame;
        frame.width = width;
        frame.height = height;
        frame.keyFrame = source.keyFrame;
        frame.data = source.bytes.data();
        frame.size = source.bytes.size();
        return camera.receiveStreamFrame(frame);
    }

    // The stored frames are the encoded ones from first on, with their own flags.
    void expectStoredFrom(std::size_t first) {
        ASSERT_EQ(sink.frames.size(), encoded_->size() - first);
        for (std::size_t index = 0; index < sink.frames.size(); ++index) {
            SCOPED_TRACE("frame " + std::to_string(first + index));
            const StoredFrame& stored = sink.frames[index];
            const dvrTestMpeg4Frame& source = (*encoded_)[first + index];
            EXPECT_TRUE(stored.bytes == source.bytes);
            EXPECT_EQ(stored.record.keyFrame, source.keyFrame ? 1u : 0u);
            EXPECT_EQ(stored.record.compressedSize, source.bytes.size());
            EXPECT_EQ(stored.record.codeText(), "MPG4");
            EXPECT_EQ(stored.record.width, static_cast<std::uint32_t>(width));
            EXPECT_EQ(stored.record.height, static_cast<std::uint32_t>(height));
            EXPECT_EQ(stored.record.boardId, 5u);
            EXPECT_EQ(stored.record.input, 2u);
        }
    }

    static std::vector<dvrTestMpeg4Frame>* encoded_;
    dvrBoard board;
    dvrCamera_mpeg4 camera{&board};
    CollectingSink sink;
};
std::vector<dvrTestMpeg4Frame>* dvrCameraMpeg4Test::encoded_ = nullptr;

TEST_F(dvrCameraMpeg4Test, StoresFromTheFirstKeyFrameEachFrameWithItsOwnFlag) {
    // Joined in the middle of a group, as after a reconnect: the P-frames before the next key
    // frame are not stored.
    for (std::size_t index = 3; index < encoded_->size(); ++index) {
        receive(index);
        // A store now and then, as the capture thread's passes do.
        if (index % 4 == 0)
            camera.storeStreamFrame();
    }
    camera.storeStreamFrame();
    expectStoredFrom(10);
    EXPECT_TRUE(camera.getSettings()->getInt("streaming") != 0);
}

TEST_F(dvrCameraMpeg4Test, DecodedPictureIsShownOncePerFrame) {
    ASSERT_TRUE(receive(0));
    dvrImage* image = camera.getImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width(), width);
    EXPECT_EQ(image->height(), height);
    EXPECT_EQ(image->format(), dvrImage::formatUYVY);
    EXPECT_TRUE(camera.waitForFrame(0));
    EXPECT_TRUE(camera.grab());
    EXPECT_FALSE(camera.grab());
    ASSERT_TRUE(receive(1));
    EXPECT_TRUE(camera.grab());
}

TEST_F(dvrCameraMpeg4Test, NewImagesCarryTheMotionMask) {
    std::string rows(dvrImage::maskTextLength, 'A');
    rows[0] = 'C';
    camera.getSettings()->setText("mask0", rows);
    ASSERT_TRUE(receive(0));
    EXPECT_EQ(camera.getImage()->maskCell(0, 0), 2);
    ASSERT_TRUE(camera.ensureImageSize(352, 288));
    EXPECT_EQ(camera.getImage()->width(), 352);
    EXPECT_EQ(camera.getImage()->maskCell(0, 0), 2);
    ASSERT_NE(camera.getCodec(), nullptr);
}

TEST_F(dvrCameraMpeg4Test, OversizeFrameIsRefusedAndTheNextKeyFrameRecovers) {
    dvrCapturedLog log;
    ASSERT_TRUE(receive(0));
    ASSERT_TRUE(receive(1));
    // Larger than any compressed-frame buffer: refused before any copy.
    for (std::size_t size : {dvrCamera_mpeg4::maximumStoredSize + 1, dvrCamera_mpeg4::maximumReceivedSize,
                             dvrCamera_mpeg4::maximumReceivedSize + 1}) {
        std::vector<std::uint8_t> huge(size, 0x55);
        dvrCamera_mpeg4::StreamFrame frame{width, height, false, 0, huge.data(), huge.size(), nullptr, 0};
        EXPECT_FALSE(camera.receiveStreamFrame(frame));
    }
    EXPECT_EQ(camera.oversizeFrames(), 3);
    EXPECT_EQ(log.count("larger than"), 1u);
    for (std::size_t index = 2; index < 10; ++index)
        EXPECT_FALSE(receive(index)) << index;
    for (std::size_t index = 10; index < encoded_->size(); ++index) {
        EXPECT_TRUE(receive(index)) << index;
        camera.storeStreamFrame();
    }
    expectStoredFrom(10);
}

TEST_F(dvrCameraMpeg4Test, BadFramesAreRefused) {
    std::vector<std::uint8_t> bytes = (*encoded_)[0].bytes;
    struct Case {
        int width, height, codecType;
        const std::uint8_t* data;
        std::size_t size;
    };
    for (Case c : {Case{0, 240, 0, bytes.data(), bytes.size()},
                   Case{320, 2049, 0, bytes.data(), bytes.size()}, Case{320, 240, 0, nullptr, bytes.size()},
                   Case{320, 240, 0, bytes.data(), 0}, Case{320, 240, 9, bytes.data(), bytes.size()}}) {
        dvrCamera_mpeg4::StreamFrame frame{c.width, c.height, true, c.codecType, c.data, c.size, nullptr, 0};
        EXPECT_FALSE(camera.receiveStreamFrame(frame));
    }
    EXPECT_EQ(camera.keptFrameCount(), 0u);
}

TEST_F(dvrCameraMpeg4Test, ASizeTheDecoderRefusesIsToldOnce) {
    dvrCapturedLog log;
    const std::vector<std::uint8_t>& bytes = (*encoded_)[0].bytes;
    dvrCamera_mpeg4::StreamFrame frame{width, height + 1, true, 0, bytes.data(), bytes.size(), nullptr, 0};
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(camera.receiveStreamFrame(frame));
    EXPECT_EQ(log.count("cannot be decompressed"), 1u);
    EXPECT_TRUE(receive(0));
}

TEST_F(dvrCameraMpeg4Test, FullQueueKeepsTheRefusedFramesForTheNextStore) {
    for (std::size_t index = 0; index < 6; ++index)
        receive(index);
    sink.refusals = 1;
    EXPECT_EQ(camera.storeStreamFrame(), 0);
    EXPECT_TRUE(camera.hasRefusedStreamFrames());
    EXPECT_EQ(camera.storeStreamFrame(), 6);
    EXPECT_FALSE(camera.hasRefusedStreamFrames());
    for (std::size_t index = 6; index < encoded_->size(); ++index) {
        receive(index);
        sink.refusals = index % 3 == 0 ? 1 : 0;
        camera.storeStreamFrame();
    }
    while (camera.hasRefusedStreamFrames())
        camera.storeStreamFrame();
    expectStoredFrom(0);
}

TEST_F(dvrCameraMpeg4Test, CaptureThreadStoresTheStreamWhileRecordingThroughAFullQueue) {
    // The thread tries the refused frames again, with the camera unlocked, until they are queued.
    sink.refusals = 30;
    camera.getSettings()->setInt("framerate", 25);
    camera.getSettings()->setInt("postframes", 10000);
    ASSERT_TRUE(camera.init());
    camera.start();
    ASSERT_TRUE(camera.isCapturing());
    for (std::size_t index = 0; index < encoded_->size(); ++index) {
        receive(index);
        // One frame per pass: the next arrives once this one was taken.
        ASSERT_TRUE(eventually(
            [&] { return camera.statistics().framesGrabbed() > static_cast<std::int64_t>(index); }));
    }
    // The scene moves in every frame, so the second one already records, and with it the whole
    // group from its key frame.
    ASSERT_TRUE(eventually([&] { return sink.count() == encoded_->size(); }));
    camera.stop();
    expectStoredFrom(0);
    EXPECT_EQ(camera.statistics().framesRecorded(), static_cast<std::int64_t>(encoded_->size()));
}

} // namespace
