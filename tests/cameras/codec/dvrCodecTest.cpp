/*
 * Exercises the codec layer through its factory and base class: which four-letter codes
 * dvrCodec::create turns into which codec kind, the base codec's defaults and setter ranges, where
 * the key frame interval comes from, and how each kind refuses work it cannot do. Every kind is
 * driven through the same order of calls: create with an image and a mode, open, then compress or
 * decompress frames held in that image. The key interval tests build the global settings
 * themselves and tear them down after each test. The last test runs several codecs on separate
 * threads at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cameras/codec/dvrCodec.h"
#include "cameras/codec/dvrCodec_ffmpeg.h"
#include "cameras/codec/dvrCodec_theora.h"
#include "cameras/image/dvrImage.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

// One factory request: the code asked for, whether a codec must come back, and the code that codec
// then reports.
struct FactoryCase {
    const char* asked;
    bool made;
    const char* code; // the code the codec reports
};

TEST(CodecFactory, MakesTheKindOfEachCodeAndNothingForOthers) {
    // Only exact upper-case four-letter codes are accepted: "mpg4", "MPG", "MPG4 " and "" are all
    // refused. "NULL" is refused even though it is what the base codec reports, and "H263" is made
    // but reports "NULL" as its code.
    const FactoryCase cases[] = {
        {"MPG4", true, "MPG4"}, {"MPG2", true, "MPG2"}, {"MPG1", true, "MPG1"}, {"MJPG", true, "MJPG"},
        {"H263", true, "NULL"}, {"THEO", true, "THEO"}, {"NULL", false, ""},    {"mpg4", false, ""},
        {"MPG", false, ""},     {"MPG4 ", false, ""},   {"", false, ""},        {"XVID", false, ""},
    };
    dvrImage image(352, 288, dvrImage::formatUYVY, 2);
    for (const FactoryCase& c : cases) {
        // An interval of -1 means none is given, so the codec takes its interval from the
        // settings, as the key interval test shows.
        std::unique_ptr<dvrCodec> codec = dvrCodec::create(c.asked, &image, dvrCodec::modeEncoder, -1);
        EXPECT_EQ(codec != nullptr, c.made) << c.asked;
        if (codec) {
            EXPECT_EQ(codec->code(), c.code) << c.asked;
            // A codec comes back from create unopened, so every caller must call open before
            // compressing.
            EXPECT_FALSE(codec->isOpen()) << c.asked;
        }
    }
    EXPECT_NE(dynamic_cast<dvrCodec_theora*>(dvrCodec::create("THEO", &image, 1, -1).get()), nullptr);
    auto h263 = dvrCodec::create("H263", &image, 1, -1);
    ASSERT_NE(dynamic_cast<dvrCodec_ffmpeg*>(h263.get()), nullptr);
    // H263 has no class of its own: it is the libavcodec codec set to its H263 type.
    EXPECT_EQ(static_cast<dvrCodec_ffmpeg*>(h263.get())->type(), dvrCodec_ffmpeg::typeH263);
}

// The base class does no coding. open succeeds so that it can stand in for a real codec, but
// compress and decompress always fail.
TEST(CodecBase, StartsWithDefaultsAndAnswersTrueFalseFalse) {
    dvrImage image(64, 48, dvrImage::formatUYVY, 2);
    dvrCodec codec(&image, dvrCodec::modeEncoder | dvrCodec::modeDecoder);
    EXPECT_EQ(codec.code(), "NULL");
    EXPECT_EQ(codec.quality(), 80);
    EXPECT_EQ(codec.frameRate(), 25);
    // The interval starts at 0 here, although setKeyFrameInterval never keeps a value below 1.
    EXPECT_EQ(codec.keyFrameInterval(), 0);
    EXPECT_TRUE(codec.wantsEncoder());
    EXPECT_TRUE(codec.wantsDecoder());
    EXPECT_TRUE(codec.open());
    EXPECT_FALSE(codec.compress());
    EXPECT_FALSE(codec.decompress());
    EXPECT_EQ(codec.image(), &image);
}

TEST(CodecBase, QualityAndFrameRateSettersRejectValuesOutOfRange) {
    struct SetterCase {
        int value;
        bool accepted;
    };
    // Quality is accepted from 0 to 100 inclusive and the frame rate from 1 to 30. A refused value
    // returns false and leaves the previous value in place.
    const SetterCase qualities[] = {{150, false}, {101, false}, {-1, false},
                                    {100, true},  {0, true},    {55, true}};
    const SetterCase rates[] = {{0, false}, {31, false}, {-5, false}, {30, true}, {1, true}, {12, true}};
    dvrImage image(64, 48, dvrImage::formatUYVY, 2);
    dvrCodec codec(&image, dvrCodec::modeEncoder);
    for (const SetterCase& c : qualities) {
        const int before = codec.quality();
        EXPECT_EQ(codec.setQuality(c.value), c.accepted) << c.value;
        // before is read again on each pass, so a refusal after an accepted value must keep the
        // accepted one, for example 55 and not 80.
        EXPECT_EQ(codec.quality(), c.accepted ? c.value : before) << c.value;
    }
    for (const SetterCase& c : rates) {
        const int before = codec.frameRate();
        EXPECT_EQ(codec.setFrameRate(c.value), c.accepted) << c.value;
        EXPECT_EQ(codec.frameRate(), c.accepted ? c.value : before) << c.value;
    }
}

TEST(CodecBase, KeyFrameIntervalIsKeptWithinItsBounds) {
    dvrImage image(64, 48, dvrImage::formatUYVY, 2);
    dvrCodec codec(&image, dvrCodec::modeEncoder);
    // Unlike quality and frame rate, the interval is clamped rather than refused: 0 and -3 become
    // 1, and 100000 becomes the maximum.
    const std::pair<int, int> cases[] = {
        {0, 1}, {-3, 1}, {7, 7}, {100000, dvrCodec::maximumKeyFrameInterval}};
    for (auto [given, kept] : cases) {
        codec.setKeyFrameInterval(given);
        EXPECT_EQ(codec.keyFrameInterval(), kept) << given;
    }
}

class CodecKeyInterval : public testing::Test {
protected:
    // The test creates the global settings itself, so they are destroyed here to keep them from
    // leaking into later tests.
    void TearDown() override { dvrGlobalSettings::destroy(); }
};

TEST_F(CodecKeyInterval, ComesFromTheGlobalSettingOrFiveWithoutIt) {
    dvrImage image(64, 48, dvrImage::formatUYVY, 2);
    // No global settings exist yet, so the interval falls back to 5.
    EXPECT_EQ(dvrCodec::create("MPG4", &image, 1, -1)->keyFrameInterval(), 5);
    dvrGlobalSettings::create();
    dvrGlobalSettings::applyDefaults();
    // "keyinterval" is the setting that create reads when it is given no interval of its own.
    dvrGlobalSettings::instance()->setInt("keyinterval", 8);
    EXPECT_EQ(dvrCodec::create("MPG4", &image, 1, -1)->keyFrameInterval(), 8);
    EXPECT_EQ(dvrCodec::create("THEO", &image, 1, -1)->keyFrameInterval(), 8);
    // MJPEG frames are all key frames whatever the setting says.
    EXPECT_EQ(dvrCodec::create("MJPG", &image, 1, -1)->keyFrameInterval(), 1);
    // H263, like MJPEG, ignores the setting and keeps an interval of 1.
    EXPECT_EQ(dvrCodec::create("H263", &image, 1, -1)->keyFrameInterval(), 1);
    // An interval given to create replaces the setting.
    EXPECT_EQ(dvrCodec::create("MPG2", &image, 1, 3)->keyFrameInterval(), 3);
}

// Every kind fails honestly, writing nothing, whenever it cannot do the work.
TEST(CodecFailures, EveryKindFailsWithoutImageOpeningOrSupportedFormat) {
    // Theora runs through the same cases. Where it fails differently, at decompress rather than at
    // open, the case checks it apart from the others.
    for (const char* code : {"MPG4", "MPG2", "MPG1", "MJPG", "THEO"}) {
        SCOPED_TRACE(code);
        {
            // Not opened.
            dvrImage image(64, 48, dvrImage::formatUYVY, 2);
            auto codec = dvrCodec::create(code, &image, dvrCodec::modeEncoder | dvrCodec::modeDecoder, 5);
            EXPECT_FALSE(codec->compress());
            EXPECT_FALSE(codec->decompress());
        }
        {
            // The image went away: the codec forgets it and fails from then on.
            auto image = std::make_unique<dvrImage>(64, 48, dvrImage::formatUYVY, 2);
            auto codec =
                dvrCodec::create(code, image.get(), dvrCodec::modeEncoder | dvrCodec::modeDecoder, 5);
            // Opening must succeed first, so the failures that follow come from the missing image
            // and not from an unopened codec.
            ASSERT_TRUE(codec->open());
            image.reset();
            // The codec sees its image being destroyed and clears its pointer, so later calls fail
            // instead of touching freed memory.
            EXPECT_EQ(codec->image(), nullptr);
            EXPECT_FALSE(codec->compress());
            EXPECT_FALSE(codec->decompress());
            // Reopening does not bring the image back.
            EXPECT_FALSE(codec->open());
        }
        {
            // A decoder-only codec does not compress; an encoder-only one does not decompress.
            dvrImage image(64, 48, dvrImage::formatUYVY, 2);
            auto decoder = dvrCodec::create(code, &image, dvrCodec::modeDecoder, 5);
            ASSERT_TRUE(decoder->open());
            EXPECT_FALSE(decoder->compress());
            auto encoder = dvrCodec::create(code, &image, dvrCodec::modeEncoder, 5);
            ASSERT_TRUE(encoder->open());
            // The encoder has to work on this image, so its refusal to decompress comes from its
            // mode alone.
            ASSERT_TRUE(encoder->compress());
            EXPECT_FALSE(encoder->decompress());
        }
        {
            // Four-byte pixels are taken by neither encoders (planar ones are) nor decoders: the
            // libavcodec kinds refuse at open, Theora (which writes only UYVY) each frame.
            dvrImage wide(64, 48, dvrImage::formatRGB32, 2);
            dvrCapturedLog log;
            EXPECT_FALSE(dvrCodec::create(code, &wide, dvrCodec::modeEncoder, 5)->open());
            EXPECT_TRUE(log.contains("image format 4 cannot be compressed")) << log.all();
            dvrImage planar(64, 48, dvrImage::formatPlanar420, 2);
            auto encoder = dvrCodec::create(code, &planar, dvrCodec::modeEncoder, 5);
            ASSERT_TRUE(encoder->open());
            ASSERT_TRUE(encoder->compress());
            // A real frame is compressed from a planar picture and copied into the four-byte
            // image, so the decoder has valid data and only the pixel format can make it fail.
            std::copy_n(planar.compressedBuffer(), planar.compressedSize(), wide.compressedBuffer());
            wide.setCompressed(planar.compressedSize(), true);
            auto decoder = dvrCodec::create(code, &wide, dvrCodec::modeDecoder, 5);
            if (std::string(code) == "THEO") {
                ASSERT_TRUE(decoder->open());
                EXPECT_FALSE(decoder->decompress());
            } else {
                // Both log messages are checked on the same captured log, which has held
                // everything since the encoder check.
                EXPECT_FALSE(decoder->open());
                EXPECT_TRUE(log.contains("cannot be decompressed into image format 4")) << log.all();
            }
        }
        {
            // Odd sizes do not fit the chroma planes.
            dvrImage odd(63, 47, dvrImage::formatUYVY, 2);
            dvrCapturedLog log;
            EXPECT_FALSE(dvrCodec::create(code, &odd, dvrCodec::modeEncoder, 5)->open());
            // The refusal comes at open and names the size in the log.
            EXPECT_TRUE(log.contains("picture size 63x47 cannot be compressed")) << log.all();
        }
    }
}

TEST(CodecFailures, NoCompressedDataDecodesToNothing) {
    for (const char* code : {"MPG4", "MPG2", "MPG1", "MJPG"}) {
        dvrImage image(64, 48, dvrImage::formatUYVY, 2);
        auto decoder = dvrCodec::create(code, &image, dvrCodec::modeDecoder, 5);
        ASSERT_TRUE(decoder->open()) << code;
        // Zero bytes of compressed data must make the decoder fail, not produce a picture.
        image.setCompressed(0, false);
        EXPECT_FALSE(decoder->decompress()) << code;
    }
}

TEST(CodecOpen, ReopeningStartsAFreshCodec) {
    // MPG4 stands for the libavcodec kinds, MJPG for the all-key-frame kind and THEO for Theora.
    for (const char* code : {"MPG4", "MJPG", "THEO"}) {
        dvrImage image(64, 48, dvrImage::formatUYVY, 2);
        auto codec = dvrCodec::create(code, &image, dvrCodec::modeEncoder, 5);
        ASSERT_TRUE(codec->open()) << code;
        ASSERT_TRUE(codec->compress()) << code;
        ASSERT_TRUE(codec->compress()) << code;
        // open is called a second time on a codec that is already open. It must start a fresh
        // stream rather than fail.
        ASSERT_TRUE(codec->open()) << code;
        ASSERT_TRUE(codec->compress()) << code;
        // The first frame after opening is a key frame.
        EXPECT_TRUE(image.isKeyFrame()) << code;
    }
}

// Capture threads open, use and close their codecs at the same time; the library's opening and
// closing are kept apart by the process-wide codec lock.
TEST(CodecThreads, CodecsOfManyCamerasOpenCompressAndCloseAtOnce) {
    std::vector<std::thread> cameras;
    // Each thread counts into its own element, so the counters need no lock.
    std::vector<int> failures(4, 0);
    for (int camera = 0; camera < 4; ++camera)
        cameras.emplace_back([camera, &failures] {
            // Each camera index uses a different kind, so different libraries open and close at
            // the same time.
            const char* codes[] = {"MPG4", "MJPG", "MPG2", "THEO"};
            for (int round = 0; round < 3; ++round) {
                dvrImage image(96, 64, dvrImage::formatUYVY, 2);
                auto codec =
                    dvrCodec::create(codes[camera], &image, dvrCodec::modeEncoder | dvrCodec::modeDecoder, 5);
                if (!codec->open())
                    ++failures[camera];
                for (int frame = 0; frame < 3; ++frame)
                    if (!codec->compress() || !codec->decompress())
                        ++failures[camera];
            }
        });
    for (std::thread& camera : cameras)
        camera.join();
    // Comparing with four zeros shows, in the failure message, which camera failed.
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
