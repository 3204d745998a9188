#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "cameras/codec/dvrCodec.h"
#include "cameras/codec/dvrCodec_ffmpeg.h"
#include "cameras/rtsp/dvrRtspCodecs.h"

namespace {

TEST(dvrRtspCodecs, RecordsFourCodecsUnderTheirCodesAndRefusesOthers) {
    struct Case {
        int codecId;
        const char* code; // null: refused
        int codecType;
    } cases[] = {
        {AV_CODEC_ID_H264, "H264", dvrCodec_ffmpeg::typeH264},  {AV_CODEC_ID_HEVC, "H265", dvrCodec_ffmpeg::typeH265},
        {AV_CODEC_ID_MPEG4, "MPG4", dvrCodec_ffmpeg::typeMpeg4}, {AV_CODEC_ID_MJPEG, "MJPG", dvrCodec_ffmpeg::typeMjpeg},
        {AV_CODEC_ID_VP8, nullptr, 0},                          {AV_CODEC_ID_MPEG2VIDEO, nullptr, 0},
        {AV_CODEC_ID_NONE, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codecId);
        const dvrRtspCodecs::Entry* entry = dvrRtspCodecs::find(c.codecId);
        if (!c.code) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->code, c.code);
        EXPECT_EQ(entry->codecType, c.codecType);
        EXPECT_EQ(dvrRtspCodecs::findCode(c.code), entry);
        // Playback finds a decoder under the stored code.
        auto codec = dvrCodec::create(c.code, nullptr, dvrCodec::modeDecoder, -1);
        ASSERT_NE(codec, nullptr);
        EXPECT_EQ(codec->code(), c.code);
    }
}

} // namespace
