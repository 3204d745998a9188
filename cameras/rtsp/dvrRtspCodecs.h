#pragma once

#include <string_view>

// Which libavcodec streams an RTSP camera records, under which four-letter code: H.264 "H264",
// H.265 "H265", MPEG-4 Part 2 "MPG4", Motion JPEG "MJPG". Other codecs are refused.
class dvrRtspCodecs {
public:
    enum class Family { h264, h265, mpeg4, mjpeg };

    struct Entry {
        int codecId; // AVCodecID
        std::string_view code;
        Family family;
        int codecType; // dvrCodec_ffmpeg type
    };

    // Null for a codec that is not recorded.
    static const Entry* find(int codecId);
    static const Entry* findCode(std::string_view code);
};
