#include "cameras/codec/dvrFfmpegEncoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "cameras/codec/dvrFfmpegLibraryLock.h"
#include "cameras/codec/dvrFfmpegScaler.h"
#include "cameras/image/dvrImage.h"
#include "core/log/dvrLog.h"
#include "devices/ffmpeg/dvrFfmpegLog.h"

namespace {

bool isMotionJpeg(int codecId) {
    return codecId == AV_CODEC_ID_MJPEG;
}

} // namespace

std::int64_t dvrFfmpegEncoder::bitRate(int width, int quality) {
    // Quality 0 would ask the rate control for nothing at all; one step up keeps it meaningful.
    return static_cast<std::int64_t>(width) * (quality > 0 ? quality : 1) * 180;
}

std::unique_ptr<dvrFfmpegEncoder> dvrFfmpegEncoder::open(const Settings& settings) {
    // FFmpeg's messages go to our log, not to standard error.
    dvrFfmpegLog::install();
    std::unique_ptr<dvrFfmpegEncoder> encoder(new dvrFfmpegEncoder);
    if (!encoder->setUp(settings))
        return nullptr;
    return encoder;
}

bool dvrFfmpegEncoder::setUp(const Settings& settings) {
    AVPixelFormat source = static_cast<AVPixelFormat>(dvrFfmpegScaler::layoutOf(settings.imageFormat));
    if (source == AV_PIX_FMT_NONE) {
        logWarning("Encoder: image format %d cannot be compressed", settings.imageFormat);
        return false;
    }
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2 ||
        settings.width > dvrImage::maximumSide || settings.height > dvrImage::maximumSide) {
        logWarning("Encoder: picture size %dx%d cannot be compressed", settings.width, settings.height);
        return false;
    }
    const AVCodec* codec = avcodec_find_encoder(static_cast<AVCodecID>(settings.codecId));
    if (!codec) {
        logWarning("Encoder for codec %d not found", settings.codecId);
        return false;
    }
    context_ = avcodec_alloc_context3(codec);
    if (!context_)
        return false;
    width_ = settings.width;
    height_ = settings.height;
    imageFormat_ = settings.imageFormat;

    const bool motionJpeg = isMotionJpeg(settings.codecId);
    const int framesPerSecond = settings.keyFrameInterval == 1 ? 2 : 12;
    context_->width = settings.width;
    context_->height = settings.height;
    context_->time_base = AVRational{1, framesPerSecond};
    context_->framerate = AVRational{framesPerSecond, 1};
    context_->gop_size = settings.keyFrameInterval;
    context_->max_b_frames = 0;
    // libavcodec's rate control takes the rate once, here; a new quality needs a new encoder.
    context_->bit_rate = bitRate(settings.width, settings.quality);
    quality_ = settings.quality;
    // Held to about a second's worth of data, so that the rate follows the quality within seconds.
    context_->bit_rate_tolerance = static_cast<int>(std::min<std::int64_t>(context_->bit_rate, INT32_MAX));
    // Each camera has its own capture thread; one encoder thread per camera keeps the work spread.
    context_->thread_count = 1;
    // MPEG-1 has no standard code for the low rates used here; libavcodec's own codes serve.
    if (settings.codecId == AV_CODEC_ID_MPEG1VIDEO)
        context_->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;
    // Without B-frames nothing needs holding back: every picture comes out as it goes in.
    if (settings.codecId == AV_CODEC_ID_MPEG1VIDEO || settings.codecId == AV_CODEC_ID_MPEG2VIDEO)
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (motionJpeg) {
        context_->pix_fmt = AV_PIX_FMT_YUV422P;
        context_->color_range = AVCOL_RANGE_JPEG;
    } else {
        context_->pix_fmt = AV_PIX_FMT_YUV420P;
    }
    int opened;
    {
        std::lock_guard<std::mutex> guard(dvrFfmpegLibraryLock::get());
        opened = avcodec_open2(context_, codec, nullptr);
    }
    if (opened < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(opened, reason, sizeof reason);
        logWarning("Encoder for codec %d does not open at %dx%d: %s", settings.codecId, settings.width,
                   settings.height, reason);
        return false;
    }
    packet_ = av_packet_alloc();
    // libavcodec copies a picture into one of its own as it takes it (its rows are wider), so
    // planes already in its layout need no copy of ours before that (MJPEG's range differs).
    lendsSource_ = !motionJpeg && source == context_->pix_fmt;
    if (lendsSource_) {
        lent_ = av_frame_alloc();
        return packet_ && lent_;
    }
    for (AVFrame*& picture : pictures_) {
        picture = av_frame_alloc();
        if (!picture)
            return false;
        picture->format = context_->pix_fmt;
        picture->width = settings.width;
        picture->height = settings.height;
        if (av_frame_get_buffer(picture, 0) < 0)
            return false;
    }
    // JPEG pictures use the full range of sample values.
    scaler_ =
        dvrFfmpegScaler::make(settings.width, settings.height, source, false, context_->pix_fmt, motionJpeg);
    if (!packet_ || !scaler_)
        return false;
    return true;
}

dvrFfmpegEncoder::~dvrFfmpegEncoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&lent_);
    for (AVFrame*& picture : pictures_)
        av_frame_free(&picture);
    std::lock_guard<std::mutex> guard(dvrFfmpegLibraryLock::get());
    avcodec_free_context(&context_);
}

int dvrFfmpegEncoder::pixelFormat() const {
    return context_->pix_fmt;
}

AVFrame* dvrFfmpegEncoder::writableFrame() {
    for (AVFrame* picture : pictures_)
        if (av_frame_is_writable(picture))
            return picture;
    // Not expected without B-frames; the picture then gets a buffer of its own.
    AVFrame* picture = pictures_[0];
    return av_frame_make_writable(picture) < 0 ? nullptr : picture;
}

AVFrame* dvrFfmpegEncoder::lentFrame(const std::uint8_t* source) {
    av_frame_unref(lent_);
    lent_->format = context_->pix_fmt;
    lent_->width = width_;
    lent_->height = height_;
    // A reference that frees nothing: the image keeps its buffer, and the encoder is done with the
    // planes when encode returns (no B-frames, no frame threads).
    lent_->buf[0] = av_buffer_create(const_cast<std::uint8_t*>(source),
                                     dvrImage::frameBytes(imageFormat_, width_, height_),
                                     [](void*, std::uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!lent_->buf[0])
        return nullptr;
    const std::uint8_t* planes[4];
    dvrFfmpegScaler::planesOf(source, imageFormat_, width_, height_, planes, lent_->linesize);
    for (int plane = 0; plane < 4; ++plane)
        lent_->data[plane] = const_cast<std::uint8_t*>(planes[plane]);
    return lent_;
}

bool dvrFfmpegEncoder::encode(const std::uint8_t* source, std::uint8_t* out, std::size_t capacity,
                              std::size_t& size, bool& keyFrame, bool forceKeyFrame) {
    AVFrame* picture = lendsSource_ ? lentFrame(source) : writableFrame();
    if (!picture) {
        logWarning("Encoder: no picture to compress into");
        return false;
    }
    if (!lendsSource_) {
        const std::uint8_t* sourcePlanes[4];
        int sourceStrides[4];
        dvrFfmpegScaler::planesOf(source, imageFormat_, width_, height_, sourcePlanes, sourceStrides);
        sws_scale(scaler_, sourcePlanes, sourceStrides, 0, height_, picture->data, picture->linesize);
    }
    picture->pts = nextTimestamp_++;
    picture->pict_type = forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;

    int sent = avcodec_send_frame(context_, picture);
    int received = sent < 0 ? sent : avcodec_receive_packet(context_, packet_);
    if (lendsSource_)
        av_frame_unref(lent_);
    if (received < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(received, reason, sizeof reason);
        logWarning("Encoder gave no compressed frame: %s", reason);
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(packet_->size);
    const bool key = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    bool fits = bytes <= capacity;
    if (fits)
        std::memcpy(out, packet_->data, bytes);
    else
        logWarning("Compressed frame of %zu bytes does not fit into %zu bytes; frame dropped", bytes,
                   capacity);
    av_packet_unref(packet_);
    if (!fits)
        return false;
    size = bytes;
    keyFrame = key;
    return true;
}
