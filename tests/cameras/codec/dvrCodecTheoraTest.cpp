/*
 * Checks the Theora codec's own arithmetic and its data path: the padded, centred frame geometry,
 * the granule position that decoder packets carry, the form of the packets that compress produces,
 * and a round trip of a picture whose width is not a multiple of 16. Each round trip follows the
 * same order: an encoder and a decoder on two images are opened, the encoder compresses, the
 * compressed bytes and key frame flag are copied into the decoder's image with setCompressed, and
 * the decoder decompresses.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cameras/codec/dvrCodec_theora.h"
#include "cameras/image/dvrImage.h"
#include "core/log/dvrLog.h"
#include "tests/support/cameras/dvrPsnr.h"
#include "tests/support/cameras/dvrSyntheticScene.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

TEST(TheoraGeometry, PadsToWholeBlocksAndCentresThePictureOnEvenOffsets) {
    struct GeometryCase {
        int width, height;
        int paddedWidth, paddedHeight, offsetX, offsetY;
    };
    // Sizes are padded up to multiples of 16, and the picture sits in the middle on an even
    // offset. For 180 wide the padded width is 192 and the offset (192-180)/2 = 6. For 170 it is
    // 176 and (176-170)/2 = 3, rounded down to 2. For a 2x2 picture it is 16 and 7, rounded down
    // to 6.
    const GeometryCase cases[] = {
        {352, 288, 352, 288, 0, 0},     {180, 144, 192, 144, 6, 0}, {176, 120, 176, 128, 0, 4},
        {1920, 1080, 1920, 1088, 0, 4}, {170, 100, 176, 112, 2, 6}, {2, 2, 16, 16, 6, 6},
    };
    for (const GeometryCase& c : cases) {
        dvrCodec_theora::FrameGeometry g = dvrCodec_theora::geometryFor(c.width, c.height);
        EXPECT_EQ(g.paddedWidth, c.paddedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(g.paddedHeight, c.paddedHeight) << c.width << "x" << c.height;
        EXPECT_EQ(g.offsetX, c.offsetX) << c.width << "x" << c.height;
        EXPECT_EQ(g.offsetY, c.offsetY) << c.width << "x" << c.height;
    }
    // An opened codec must use the same geometry that geometryFor gives for its image.
    dvrImage image(180, 144, dvrImage::formatUYVY, 2);
    dvrCodec_theora codec(&image, dvrCodec::modeEncoder);
    ASSERT_TRUE(codec.open());
    EXPECT_EQ(codec.geometry().paddedWidth, 192);
    EXPECT_EQ(codec.geometry().offsetX, 6);
}

TEST(TheoraGranule, DecoderPacketsCarryTheGranuleSequence) {
    // The position counts up by one within a run and jumps after every fifth packet: 4 becomes 40
    // and 44 becomes 80.
    const std::vector<std::int64_t> expected = {0, 1, 2, 3, 4, 40, 41, 42, 43, 44, 80, 81, 82};
    std::int64_t position = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(position, expected[i]) << "packet " << i;
        position = dvrCodec_theora::nextGranulePosition(position);
    }

    // The same sequence through a decoding codec, one compressed frame after another.
    dvrImage source(64, 48, dvrImage::formatUYVY, 2);
    dvrImage shown(64, 48, dvrImage::formatUYVY, 2);
    dvrCodec_theora encoder(&source, dvrCodec::modeEncoder);
    dvrCodec_theora decoder(&shown, dvrCodec::modeDecoder);
    ASSERT_TRUE(encoder.open());
    ASSERT_TRUE(decoder.open());
    dvrSyntheticScene scene(64, 48);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The position is read before each packet, so the first packet is decoded at 0.
        EXPECT_EQ(decoder.granulePosition(), expected[i]) << "packet " << i;
        scene.draw(source, static_cast<int>(i));
        ASSERT_TRUE(encoder.compress());
        std::copy_n(source.compressedBuffer(), source.compressedSize(), shown.compressedBuffer());
        // The key frame flag travels with the bytes, as a recorder or player would pass it.
        shown.setCompressed(source.compressedSize(), source.isKeyFrame());
        ASSERT_TRUE(decoder.decompress());
    }
    // Opening again starts over.
    ASSERT_TRUE(decoder.open());
    EXPECT_EQ(decoder.granulePosition(), 0);
}

TEST(TheoraCompress, LogsEachPacketAndKeepsTheHeadersOutOfTheFrames) {
    dvrImage image(64, 48, dvrImage::formatUYVY, 2);
    dvrCodec_theora codec(&image, dvrCodec::modeEncoder);
    ASSERT_TRUE(codec.open());
    dvrCapturedLog log;
    // Packet logging happens only in verbose mode. The flag is set back before any assertion can
    // end the test early.
    dvrLog::setVerbose(true);
    bool compressed = codec.compress();
    dvrLog::setVerbose(false);
    ASSERT_TRUE(compressed);
    EXPECT_TRUE(log.contains("compressed (theora) ")) << log.all();
    // The first data packet follows the three headers; its granule is that of the first frame.
    EXPECT_TRUE(log.contains("bytes: bos 0, eos 0, gran 64, pno 3")) << log.all();
    // A data packet (first bit clear), not a header packet (0x80, 0x81, 0x82).
    ASSERT_GT(image.compressedSize(), 0u);
    // The first byte of the frame buffer must have its high bit clear, so the buffer starts with
    // the data packet and not with a header.
    EXPECT_EQ(image.compressedBuffer()[0] & 0x80, 0);
    // The first frame after open is a key frame.
    EXPECT_TRUE(image.isKeyFrame());
}

// A picture whose width is not a multiple of 16 keeps its rows: a vertical bar stays vertical.
TEST(TheoraCompress, PlanesKeepTheirStrideForWidthsNotDivisibleBySixteen) {
    const int width = 180, height = 144;
    dvrImage source(width, height, dvrImage::formatUYVY, 2);
    dvrImage shown(width, height, dvrImage::formatUYVY, 2);
    std::uint8_t* pixels = source.captureBuffer();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            // Each pair of pixels takes four bytes in the order U, Y, V, Y, so bytes 1 and 3 are
            // the two lumas. Chroma is held neutral at 128.
            std::uint8_t* pair = pixels + (static_cast<std::size_t>(y) * width + x) * 2;
            // The bright bar covers columns 80 to 95 of a 180-pixel row. Any error in row stride
            // would move it sideways from row to row.
            const bool bar = x >= 80 && x < 96;
            pair[0] = 128;
            pair[1] = bar ? 220 : 30;
            pair[2] = 128;
            pair[3] = bar ? 220 : 30;
        }
    dvrCodec_theora encoder(&source, dvrCodec::modeEncoder);
    dvrCodec_theora decoder(&shown, dvrCodec::modeDecoder);
    // Full quality keeps coding loss well under the brightness margins checked below.
    ASSERT_TRUE(encoder.setQuality(100));
    ASSERT_TRUE(encoder.open());
    ASSERT_TRUE(decoder.open());
    ASSERT_TRUE(encoder.compress());
    std::copy_n(source.compressedBuffer(), source.compressedSize(), shown.compressedBuffer());
    shown.setCompressed(source.compressedSize(), true);
    ASSERT_TRUE(decoder.decompress());
    for (int y : {0, height / 2, height - 1}) {
        const std::uint8_t* row = shown.captureBuffer() + static_cast<std::size_t>(y) * width * 2;
        // Column 88 lies inside the bar, and columns 40 and 140 lie well outside it on either
        // side. All three must hold at the top, middle and bottom rows.
        EXPECT_GT(row[88 * 2 + 1], 180) << "row " << y;
        EXPECT_LT(row[40 * 2 + 1], 70) << "row " << y;
        EXPECT_LT(row[140 * 2 + 1], 70) << "row " << y;
    }
    // Besides the bar, the whole picture must come back within 35 dB PSNR of the source.
    EXPECT_GE(dvrPsnr(pixels, shown.captureBuffer(), source.frameSize()), 35.0);
}

} // namespace
