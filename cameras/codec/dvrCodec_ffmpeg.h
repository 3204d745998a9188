#pragma once

#include <memory>

#include "cameras/codec/dvrCodec.h"

class dvrFfmpegEncoder;
class dvrFfmpegDecoder;

// MPEG-4, MPEG-2, MPEG-1 and MJPEG on libavcodec. The encoder takes UYVY, RGB24, BGR24 and planar
// images (planes already in its layout are only copied); the decoder writes the image's own format,
// any of those, into its capture buffer (decoded planes already in it are only copied). H.264 and
// H.265, which cameras send and the recorder stores as they are, only decode.
class dvrCodec_ffmpeg : public dvrCodec {
public:
    static constexpr int typeMpeg4 = 0; // "MPG4"
    static constexpr int typeMpeg2 = 1; // "MPG2"
    static constexpr int typeMpeg1 = 2; // "MPG1"
    static constexpr int typeMjpeg = 3; // "MJPG"
    static constexpr int typeH263 = 4;  // MJPEG frames under the code "NULL"
    static constexpr int typeH264 = 5;  // "H264", decoding only
    static constexpr int typeH265 = 6;  // "H265", decoding only

    // A type outside 0-6 gives a codec that never opens.
    dvrCodec_ffmpeg(int type, dvrImage* image, int mode);
    ~dvrCodec_ffmpeg() override;

    // Makes the encoder and/or decoder the mode asks for; an earlier open is closed first.
    bool open() override;
    // The current capture buffer into the compressed-frame buffer, with its key-frame flag.
    bool compress() override;
    // The compressed-frame buffer into the current capture buffer, in the image's format.
    bool decompress() override;
    bool decompressWithoutPicture() override;

    int type() const { return type_; }
    // The libavcodec codec id of the type, 0 for an unknown type.
    int codecId() const;
    // Types whose every frame is a key frame.
    bool isIntraOnly() const { return type_ == typeMjpeg || type_ == typeH263; }
    // Types the recorder never encodes: an encoder mode does not open.
    bool isDecodeOnly() const { return type_ == typeH264 || type_ == typeH265; }

private:
    void close();
    bool openEncoder();
    bool decode(bool picture);

    const int type_;
    std::unique_ptr<dvrFfmpegEncoder> encoder_;
    std::unique_ptr<dvrFfmpegDecoder> decoder_;
};
