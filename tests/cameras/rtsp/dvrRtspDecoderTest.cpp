#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "cameras/rtsp/dvrRtspDecoder.h"
#include "tests/support/cameras/dvrTestH264Stream.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"

namespace {

// Mean difference between a decoded picture's luminance and the picture the stream was made from.
double lumaDifference(const AVFrame& picture, int number) {
    const std::vector<std::uint8_t> expected = dvrTestH264Stream::luminance(picture.width, picture.height, number);
    double sum = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            sum += std::abs(int(picture.data[0][y * picture.linesize[0] + x]) -
                            int(expected[static_cast<std::size_t>(y * picture.width + x)]));
    return sum / (double(picture.width) * picture.height);
}

// Frames arriving far faster than they decode (a burst of half a megabyte each) fill the queue:
// it is emptied once, told once, and decoding resumes with the next group, whose pictures are right.
TEST(dvrRtspDecoder, FallingBehindSkipsToTheNextKeyFrameAndIsToldOncePerEpisode) {
    const int width = 1280, height = 720, groupLength = 40, second = 6;
    const std::vector<dvrTestH264Frame> frames = dvrTestH264Stream::encode(width, height, groupLength + second, groupLength);
    if (frames.empty())
        GTEST_SKIP() << "no libx264";
    ASSERT_EQ(frames.size(), std::size_t(groupLength + second));
    std::size_t groupBytes = 0;
    for (int frame = 0; frame < groupLength; ++frame)
        groupBytes += frames[static_cast<std::size_t>(frame)].bytes.size();
    ASSERT_GT(groupBytes, dvrRtspDecoder::queuedByteLimit + 8 * frames.front().bytes.size())
        << "the first group overfills the queue";

    dvrCapturedLog log;
    dvrRtspDecoder decoder;
    decoder.restart(AV_CODEC_ID_H264, "Lane");
    std::vector<bool> queued;
    for (const dvrTestH264Frame& frame : frames)
        queued.push_back(decoder.push(frame.bytes.data(), frame.bytes.size(), frame.keyFrame));
    // The rest of the first group after the overflow is refused; the second group is taken whole.
    EXPECT_TRUE(queued.front());
    EXPECT_FALSE(queued[groupLength - 1]);
    for (int frame = groupLength; frame < groupLength + second; ++frame)
        EXPECT_TRUE(queued[static_cast<std::size_t>(frame)]) << frame;
    EXPECT_EQ(decoder.fallBehindEpisodes(), 1);
    const std::string told = "the decoder falls behind";
    EXPECT_TRUE(log.contains(told)) << log.all();
    EXPECT_EQ(log.all().find(told), log.all().rfind(told)) << "once per episode";

    // The newest picture is that of the second group's last frame, or of the one before it (frame
    // threads hand a picture out one packet later).
    double difference = 1e9;
    ASSERT_TRUE(eventually([&] {
        decoder.waitForPicture(100);
        decoder.takePicture([&](const AVFrame& picture) {
            for (int number : {groupLength + second - 2, groupLength + second - 1})
                difference = std::min(difference, lumaDifference(picture, number));
            return true;
        });
        return difference < 1.0;
    })) << difference;
    EXPECT_LE(decoder.decodedPictures(), std::int64_t(frames.size()) - 8);
}

} // namespace
