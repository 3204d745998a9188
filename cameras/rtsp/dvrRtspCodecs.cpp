/*
 * Maps libavcodec codec ids to four-letter codes, families and dvrCodec_ffmpeg types through one
 * fixed table; both lookups scan it in order and return a pointer into it, or null.
 */
#include "cameras/rtsp/dvrRtspCodecs.h"

#include "cameras/codec/dvrCodec_ffmpeg.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace {

constexpr dvrRtspCodecs::Entry entries[] = {
    {AV_CODEC_ID_H264, "H264", dvrRtspCodecs::Family::h264, dvrCodec_ffmpeg::typeH264},
    {AV_CODEC_ID_HEVC, "H265", dvrRtspCodecs::Family::h265, dvrCodec_ffmpeg::typeH265},
    {AV_CODEC_ID_MPEG4, "MPG4", dvrRtspCodecs::Family::mpeg4, dvrCodec_ffmpeg::typeMpeg4},
    {AV_CODEC_ID_MJPEG, "MJPG", dvrRtspCodecs::Family::mjpeg, dvrCodec_ffmpeg::typeMjpeg},
};

} // namespace

const dvrRtspCodecs::Entry* dvrRtspCodecs::find(int codecId) {
    for (const Entry& entry : entries)
        if (entry.codecId == codecId)
            return &entry;
    return nullptr;
}

// The code must match exactly, case included, so "h264" finds nothing.
const dvrRtspCodecs::Entry* dvrRtspCodecs::findCode(std::string_view code) {
    for (const Entry& entry : entries)
        if (entry.code == code)
            return &entry;
    return nullptr;
}
