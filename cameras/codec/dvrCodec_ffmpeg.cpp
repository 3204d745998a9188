/*
 * Wraps libavcodec behind the dvrCodec interface for the types in the table below, whose index is
 * the type number. open builds, under the codec's lock, a decoder, an encoder or both from the
 * image's size and format, as the mode asks. compress and decompress then move one frame between
 * the image's capture buffer and its compressed buffer. close drops both contexts together and
 * every open calls it first, so an open that fails leaves the codec closed.
 */
#include "cameras/codec/dvrCodec_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "cameras/codec/dvrFfmpegDecoder.h"
#include "cameras/codec/dvrFfmpegEncoder.h"
#include "cameras/image/dvrImage.h"
#include "core/log/dvrLog.h"

namespace {

struct dvrFfmpegType {
    const char* code;
    AVCodecID codecId;
};
// Indexed by the type constants in the header; the "NULL" entry still maps to MJPEG, so type 4
// encodes and decodes MJPEG frames.
constexpr dvrFfmpegType ffmpegTypes[] = {
    {"MPG4", AV_CODEC_ID_MPEG4}, {"MPG2", AV_CODEC_ID_MPEG2VIDEO}, {"MPG1", AV_CODEC_ID_MPEG1VIDEO},
    {"MJPG", AV_CODEC_ID_MJPEG}, {"NULL", AV_CODEC_ID_MJPEG}, {"H264", AV_CODEC_ID_H264},
    {"H265", AV_CODEC_ID_HEVC},
};
constexpr int typeCount = static_cast<int>(sizeof ffmpegTypes / sizeof ffmpegTypes[0]);

} // namespace

dvrCodec_ffmpeg::dvrCodec_ffmpeg(int type, dvrImage* image, int mode) : dvrCodec(image, mode), type_(type) {
    // A type outside the table sets no code, and codecId then gives AV_CODEC_ID_NONE, which open
    // refuses.
    if (type_ >= 0 && type_ < typeCount)
        setCode(ffmpegTypes[type_].code);
    // Intra-only types get an interval of 1, so every frame is a key frame; the other types take
    // the configured interval.
    setKeyFrameInterval(isIntraOnly() ? 1 : keyFrameIntervalSetting());
}

dvrCodec_ffmpeg::~dvrCodec_ffmpeg() {
    // No image event may arrive while the contexts go.
    stopObserving();
    close();
}

int dvrCodec_ffmpeg::codecId() const {
    return type_ >= 0 && type_ < typeCount ? ffmpegTypes[type_].codecId : AV_CODEC_ID_NONE;
}

void dvrCodec_ffmpeg::close() {
    encoder_.reset();
    decoder_.reset();
    setOpen(false);
}

bool dvrCodec_ffmpeg::open() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    close();
    dvrImage* picture = image();
    if (!picture || codecId() == AV_CODEC_ID_NONE || (wantsEncoder() && isDecodeOnly()))
        return false;
    if (wantsDecoder()) {
        // Intra-only types are expected to decode to full-range 4:2:2 and the rest to 4:2:0; the
        // decoder prepares its scaler for this layout when it opens.
        AVPixelFormat expected = isIntraOnly() ? AV_PIX_FMT_YUVJ422P : AV_PIX_FMT_YUV420P;
        // Cameras' streams may hold B-frames: their pictures come one frame later.
        decoder_ = dvrFfmpegDecoder::open(codecId(), picture->width(), picture->height(), expected,
                                          picture->format(), !isDecodeOnly());
        if (!decoder_)
            return false;
    }
    // If the encoder fails, the decoder just made is dropped as well, so nothing stays half open.
    if (wantsEncoder() && !openEncoder()) {
        decoder_.reset();
        return false;
    }
    setOpen(true);
    return true;
}

bool dvrCodec_ffmpeg::openEncoder() {
    dvrImage* picture = image();
    dvrFfmpegEncoder::Settings settings;
    settings.codecId = codecId();
    settings.width = picture->width();
    settings.height = picture->height();
    settings.imageFormat = picture->format();
    settings.keyFrameInterval = isIntraOnly() ? 1 : keyFrameInterval();
    settings.quality = quality();
    encoder_.reset();
    encoder_ = dvrFfmpegEncoder::open(settings);
    return encoder_ != nullptr;
}

bool dvrCodec_ffmpeg::compress() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    dvrImage* picture = image();
    if (!picture || !encoder_)
        return false;
    // A new quality takes effect with this frame, which starts a new group of pictures.
    if (encoder_->quality() != quality() && !openEncoder()) {
        // If the encoder cannot be remade, encoder_ is already empty and the codec counts as
        // closed until the next open.
        setOpen(false);
        return false;
    }
    std::size_t size = 0;
    bool keyFrame = false;
    if (!encoder_->encode(picture->captureBuffer(), picture->compressedBuffer(), dvrImage::compressedCapacity,
                          size, keyFrame))
        return false;
    return picture->setCompressed(size, keyFrame);
}

bool dvrCodec_ffmpeg::decompress() { return decode(true); }

bool dvrCodec_ffmpeg::decompressWithoutPicture() { return decode(false); }

bool dvrCodec_ffmpeg::decode(bool show) {
    std::lock_guard<std::recursive_mutex> guard(lock());
    dvrImage* picture = image();
    if (!picture || !decoder_ || picture->format() != decoder_->imageFormat())
        return false;
    bool keyFrame = false;
    if (!decoder_->decode(picture->compressedBuffer(), picture->compressedSize(),
                          show ? picture->captureBuffer() : nullptr, keyFrame))
        return false;
    // The compressed size stays as it was; only the key-frame flag the decoder reported is stored.
    return picture->setCompressed(picture->compressedSize(), keyFrame);
}
