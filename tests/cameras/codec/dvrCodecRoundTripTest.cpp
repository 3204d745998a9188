#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cameras/codec/dvrCodec.h"
#include "cameras/image/dvrImage.h"
#include "devices/dvrUyvyPlanes.h"
#include "tests/support/cameras/dvrPsnr.h"
#include "tests/support/cameras/dvrSyntheticScene.h"
#include "tests/support/cameras/dvrUyvyPicture.h"

namespace {

struct RoundTripCase {
    const char* code;
    int width;
    int height;
    int format;   // of the encoding camera's image
    double floor; // lowest PSNR in dB accepted for any frame, against the UYVY drawing
    int shownFormat = dvrImage::formatUYVY; // of the decoding camera's image
};

void PrintTo(const RoundTripCase& c, std::ostream* out) {
    *out << c.code << " " << c.width << "x" << c.height << " format " << c.format << " shown as "
         << c.shownFormat << " floor " << c.floor;
}

const char* formatName(int format) {
    switch (format) {
    case dvrImage::formatUYVY:
        return "UYVY";
    case dvrImage::formatRGB24:
        return "RGB24";
    case dvrImage::formatBGR24:
        return "BGR24";
    case dvrImage::formatPlanar420:
        return "Planar420";
    default:
        return "Planar422";
    }
}

std::string caseName(const testing::TestParamInfo<RoundTripCase>& info) {
    std::string name = std::string(info.param.code) + "_" + std::to_string(info.param.width) + "x" +
                       std::to_string(info.param.height) + "_" + formatName(info.param.format);
    if (info.param.shownFormat != dvrImage::formatUYVY)
        name += std::string("_shownAs") + formatName(info.param.shownFormat);
    return name;
}

// PSNR of a decoded picture in any format against the UYVY drawing.
double psnrAgainst(const std::vector<std::uint8_t>& expected, dvrImage& shown) {
    const std::vector<std::uint8_t> picture = dvrUyvyPicture(shown);
    return picture.size() == expected.size() ? dvrPsnr(expected.data(), picture.data(), expected.size()) : 0.0;
}

// An encoding codec on one image and a decoding codec on another of the same size.
struct CodecPair {
    CodecPair(const RoundTripCase& c, int keyInterval)
        : source(c.width, c.height, c.format, 2), shown(c.width, c.height, c.shownFormat, 2),
          encoder(dvrCodec::create(c.code, &source, dvrCodec::modeEncoder, keyInterval)),
          decoder(dvrCodec::create(c.code, &shown, dvrCodec::modeDecoder, keyInterval)) {}

    // Hands the compressed frame of the source to the shown image, as storage or the network do.
    void transfer() {
        std::copy_n(source.compressedBuffer(), source.compressedSize(), shown.compressedBuffer());
        shown.setCompressed(source.compressedSize(), source.isKeyFrame());
    }

    dvrImage source;
    dvrImage shown;
    std::unique_ptr<dvrCodec> encoder;
    std::unique_ptr<dvrCodec> decoder;
};

class CodecRoundTrip : public testing::TestWithParam<RoundTripCase> {};

constexpr int sequenceLength = 12;
constexpr int keyInterval = 5;

TEST_P(CodecRoundTrip, MovingSequenceDecodesAboveThePsnrFloor) {
    const RoundTripCase& c = GetParam();
    CodecPair pair(c, keyInterval);
    ASSERT_TRUE(pair.encoder && pair.decoder);
    ASSERT_TRUE(pair.encoder->open());
    ASSERT_TRUE(pair.decoder->open());
    dvrSyntheticScene scene(c.width, c.height);
    double lowest = 99;
    for (int frame = 0; frame < sequenceLength; ++frame) {
        scene.draw(pair.source, frame);
        // One frame in, one compressed frame out, from the very first frame on.
        ASSERT_TRUE(pair.encoder->compress()) << "frame " << frame;
        ASSERT_GT(pair.source.compressedSize(), 0u);
        pair.transfer();
        ASSERT_TRUE(pair.decoder->decompress()) << "frame " << frame;
        EXPECT_EQ(pair.shown.isKeyFrame(), pair.source.isKeyFrame()) << "frame " << frame;
        std::vector<std::uint8_t> expected = scene.uyvy(frame);
        double psnr = psnrAgainst(expected, pair.shown);
        lowest = std::min(lowest, psnr);
        EXPECT_GE(psnr, c.floor) << "frame " << frame;
    }
    RecordProperty("lowest_psnr_db", std::to_string(lowest));
}

TEST_P(CodecRoundTrip, EveryKeyFrameDecodesAloneInAFreshDecoder) {
    const RoundTripCase& c = GetParam();
    CodecPair pair(c, keyInterval);
    ASSERT_TRUE(pair.encoder->open());
    dvrSyntheticScene scene(c.width, c.height);
    const bool intraOnly = pair.encoder->code() == "MJPG";
    for (int frame = 0; frame < sequenceLength; ++frame) {
        scene.draw(pair.source, frame);
        ASSERT_TRUE(pair.encoder->compress());
        const bool expectKey = intraOnly || frame % keyInterval == 0;
        EXPECT_EQ(pair.source.isKeyFrame(), expectKey) << "frame " << frame;
        if (!pair.source.isKeyFrame())
            continue;
        dvrImage fresh(c.width, c.height, c.shownFormat, 2);
        std::unique_ptr<dvrCodec> decoder =
            dvrCodec::create(c.code, &fresh, dvrCodec::modeDecoder, keyInterval);
        ASSERT_TRUE(decoder->open());
        std::copy_n(pair.source.compressedBuffer(), pair.source.compressedSize(), fresh.compressedBuffer());
        fresh.setCompressed(pair.source.compressedSize(), true);
        ASSERT_TRUE(decoder->decompress()) << "key frame " << frame;
        std::vector<std::uint8_t> expected = scene.uyvy(frame);
        EXPECT_GE(psnrAgainst(expected, fresh), c.floor)
            << "key frame " << frame;
    }
}

// Capture boards deliver UYVY and split it into planar 4:2:0 at capture; the encoders used to
// halve the UYVY themselves. The recorded frames are the same, byte for byte.
TEST(CodecCapturePlanes, PlanesSplitAtCaptureRecordTheSameFramesAsTheirUyvy) {
    struct Case {
        const char* code;
        int width, height;
    };
    // Planes lent to libavcodec as they are, at a width whose rows it pads and one it need not.
    for (const Case& c : {Case{"MPG4", 352, 288}, Case{"MPG4", 704, 576}, Case{"MPG2", 352, 288}, Case{"THEO", 352, 288}}) {
        const char* code = c.code;
        SCOPED_TRACE(testing::Message() << code << " " << c.width << "x" << c.height);
        dvrImage uyvy(c.width, c.height, dvrImage::formatUYVY, 2);
        dvrImage planar(c.width, c.height, dvrImage::formatPlanar420, 2);
        std::unique_ptr<dvrCodec> uyvyEncoder(dvrCodec::create(code, &uyvy, dvrCodec::modeEncoder, keyInterval));
        std::unique_ptr<dvrCodec> planarEncoder(dvrCodec::create(code, &planar, dvrCodec::modeEncoder, keyInterval));
        ASSERT_TRUE(uyvyEncoder && planarEncoder && uyvyEncoder->open() && planarEncoder->open());
        dvrSyntheticScene scene(c.width, c.height);
        for (int frame = 0; frame < sequenceLength; ++frame) {
            scene.draw(uyvy, frame);
            ASSERT_TRUE(dvrUyvyPlanes::write(uyvy.captureBuffer(), uyvy.frameSize(), planar.frameBuffer()));
            ASSERT_TRUE(uyvyEncoder->compress() && planarEncoder->compress());
            ASSERT_EQ(std::vector<std::uint8_t>(uyvy.compressedBuffer(), uyvy.compressedBuffer() + uyvy.compressedSize()),
                      std::vector<std::uint8_t>(planar.compressedBuffer(),
                                                planar.compressedBuffer() + planar.compressedSize()))
                << "frame " << frame;
        }
    }
}

// Floors sit about 4 dB under what the libraries give at the default quality of 80 (MPEG and
// MJPEG 42.7-46.6 dB, Theora 36.1-37.5 dB), so a wrong plane, stride, range or colour order, each
// of which costs far more, fails.
const RoundTripCase roundTripCases[] = {
    {"MPG4", 352, 288, dvrImage::formatUYVY, 40.0},  {"MPG4", 180, 144, dvrImage::formatUYVY, 38.0},
    {"MPG4", 352, 288, dvrImage::formatRGB24, 40.0}, {"MPG4", 352, 288, dvrImage::formatBGR24, 40.0},
    {"MPG2", 352, 288, dvrImage::formatUYVY, 40.0},  {"MPG1", 352, 288, dvrImage::formatUYVY, 40.0},
    {"MJPG", 352, 288, dvrImage::formatUYVY, 42.0},  {"MJPG", 352, 288, dvrImage::formatRGB24, 42.0},
    {"THEO", 352, 288, dvrImage::formatUYVY, 33.0},  {"THEO", 180, 144, dvrImage::formatUYVY, 33.0},
    {"THEO", 176, 120, dvrImage::formatUYVY, 32.0},  {"THEO", 170, 100, dvrImage::formatBGR24, 32.0},
    // Decoded into planar images: MPEG planes are copied (a width whose rows the decoder pads, and
    // odd chroma rows, included); MJPEG's full-range 4:2:2 and a 4:2:2 target are converted.
    {"MPG4", 352, 288, dvrImage::formatUYVY, 40.0, dvrImage::formatPlanar420},
    {"MPG4", 170, 102, dvrImage::formatUYVY, 38.0, dvrImage::formatPlanar420},
    {"MPG2", 352, 288, dvrImage::formatUYVY, 40.0, dvrImage::formatPlanar420},
    {"MPG4", 352, 288, dvrImage::formatUYVY, 40.0, dvrImage::formatPlanar422},
    {"MJPG", 352, 288, dvrImage::formatUYVY, 42.0, dvrImage::formatPlanar420},
    {"MPG4", 352, 288, dvrImage::formatUYVY, 40.0, dvrImage::formatRGB24},
};
INSTANTIATE_TEST_SUITE_P(Codecs, CodecRoundTrip, testing::ValuesIn(roundTripCases), caseName);

} // namespace
