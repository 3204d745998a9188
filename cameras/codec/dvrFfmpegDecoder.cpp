/*
 * Opens one libavcodec decoder for a fixed picture size and turns each compressed frame into the
 * image's own layout. open first checks that the image format has a libswscale layout. setUp then
 * opens the context under the library-wide lock and allocates the frame, the packet and the padded
 * input buffer. decode copies the data into the padded buffer, sends it and receives at most one
 * picture. That picture is either copied plane by plane into the target or converted through a
 * scaler, which prepareScaler keeps for the last layout and range it saw.
 */
#include "cameras/codec/dvrFfmpegDecoder.h"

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

// The full-range "J" layouts are the plain ones with a range; the scaler is told the range.
AVPixelFormat plainLayout(AVPixelFormat format, bool& fullRange) {
    // Only the full-range formats set fullRange, and any other format leaves it as the caller
    // passed it, so a plain layout that the stream tags as full range stays full range. Example:
    // YUVJ422P gives YUV422P and true.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        fullRange = true;
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

} // namespace

std::unique_ptr<dvrFfmpegDecoder> dvrFfmpegDecoder::open(int codecId, int width, int height,
                                                         int expectedFormat, int imageFormat, bool lowDelay) {
    // FFmpeg's messages go to our log, not to standard error.
    dvrFfmpegLog::install();
    // Unsupported image formats are refused before any libavcodec object is made.
    const int targetLayout = dvrFfmpegScaler::layoutOf(imageFormat);
    if (targetLayout == AV_PIX_FMT_NONE) {
        logWarning("Decoder: pictures cannot be decompressed into image format %d", imageFormat);
        return nullptr;
    }
    std::unique_ptr<dvrFfmpegDecoder> decoder(new dvrFfmpegDecoder);
    decoder->imageFormat_ = imageFormat;
    decoder->targetLayout_ = targetLayout;
    // A failed setUp returns null, and the unique pointer's destructor frees whatever setUp had
    // allocated.
    if (!decoder->setUp(codecId, width, height, expectedFormat, lowDelay))
        return nullptr;
    return decoder;
}

bool dvrFfmpegDecoder::setUp(int codecId, int width, int height, int expectedFormat, bool lowDelay) {
    if (width < 2 || height < 2 || width % 2 || height % 2 || width > dvrImage::maximumSide ||
        height > dvrImage::maximumSide) {
        logWarning("Decoder: picture size %dx%d cannot be decompressed", width, height);
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    if (!codec) {
        logWarning("Decoder for codec %d not found", codecId);
        return false;
    }
    context_ = avcodec_alloc_context3(codec);
    if (!context_)
        return false;
    width_ = width;
    height_ = height;
    context_->width = width;
    context_->height = height;
    context_->thread_count = 1;
    // Our own encoders make no B-frames: every compressed frame is shown at once.
    if (lowDelay)
        context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    int opened;
    {
        std::lock_guard<std::mutex> guard(dvrFfmpegLibraryLock::get());
        // The shared library lock serialises avcodec_open2 across decoders, and the destructor
        // takes the same lock to free the context.
        opened = avcodec_open2(context_, codec, nullptr);
    }
    if (opened < 0) {
        char reason[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(opened, reason, sizeof reason);
        logWarning("Decoder for codec %d does not open at %dx%d: %s", codecId, width, height, reason);
        return false;
    }
    picture_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // The input copy starts at the compressed capacity plus libavcodec's zeroed padding.
    input_.assign(dvrImage::compressedCapacity + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    if (!picture_ || !packet_)
        return false;
    // When the expected format can be copied straight into the image, no scaler is made yet.
    // Otherwise one is prepared now, and if it cannot be made the open fails.
    return copiesPlanes(expectedFormat, AVCOL_RANGE_UNSPECIFIED) ||
           prepareScaler(expectedFormat, AVCOL_RANGE_UNSPECIFIED);
}

dvrFfmpegDecoder::~dvrFfmpegDecoder() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&picture_);
    std::lock_guard<std::mutex> guard(dvrFfmpegLibraryLock::get());
    avcodec_free_context(&context_);
}

bool dvrFfmpegDecoder::copiesPlanes(int frameFormat, int frameRange) const {
    bool fullRange = frameRange == AVCOL_RANGE_JPEG;
    const AVPixelFormat layout = plainLayout(static_cast<AVPixelFormat>(frameFormat), fullRange);
    // Copying needs a planar image, the same plain layout and limited range. For example, YUVJ420P
    // into a 4:2:0 image is refused because the J form is full range, so it goes through the
    // scaler.
    return dvrImage::isPlanar(imageFormat_) && layout == targetLayout_ && !fullRange;
}

void dvrFfmpegDecoder::copyPlanes(std::uint8_t* frame) const {
    const dvrImage::PlaneLayout layout = dvrImage::planeLayout(imageFormat_, width_, height_);
    for (int plane = 0; plane < layout.count; ++plane)
        av_image_copy_plane(frame + layout.offset[plane], layout.stride[plane], picture_->data[plane],
                            picture_->linesize[plane], layout.stride[plane], layout.rows[plane]);
}

bool dvrFfmpegDecoder::prepareScaler(int frameFormat, int frameRange) {
    bool fullRange = frameRange == AVCOL_RANGE_JPEG;
    AVPixelFormat layout = plainLayout(static_cast<AVPixelFormat>(frameFormat), fullRange);
    // The scaler is kept as long as the layout and range match the ones it was made for.
    if (scaler_ && layout == scalerLayout_ && fullRange == scalerFullRange_)
        return true;
    // Made at open for the expected layout; only a stream of another layout makes a new one.
    sws_freeContext(scaler_);
    scaler_ = dvrFfmpegScaler::make(width_, height_, layout, fullRange, targetLayout_, false);
    if (!scaler_) {
        logWarning("Decoder: pixel layout %d cannot be shown", frameFormat);
        // -1 matches no layout, so the next frame tries to make a scaler again.
        scalerLayout_ = -1;
        return false;
    }
    scalerLayout_ = layout;
    scalerFullRange_ = fullRange;
    return true;
}

bool dvrFfmpegDecoder::decode(const std::uint8_t* data, std::size_t size, std::uint8_t* frame,
                              bool& keyFrame) {
    // Empty frames and frames over the largest accepted size are refused before any copy.
    if (size == 0 || size > dvrImage::largestCompressedFrame)
        return false;
    // Grown only for frames larger than any before (key frames that arrived compressed).
    if (input_.size() < size + AV_INPUT_BUFFER_PADDING_SIZE)
        input_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(input_.data(), data, size);
    // The padding is zeroed on every frame because a larger earlier frame may have left bytes
    // there.
    std::memset(input_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    packet_->data = input_.data();
    packet_->size = static_cast<int>(size);
    int sent = avcodec_send_packet(context_, packet_);
    // The packet only borrows input_, and its pointer is cleared once the data has been sent.
    packet_->data = nullptr;
    packet_->size = 0;
    if (sent < 0) {
        logVerbose("Decoder refused a compressed frame of %zu bytes", size);
        return false;
    }
    // When there is no picture yet, as with a delayed B-frame stream, this frame counts as a
    // failure.
    if (avcodec_receive_frame(context_, picture_) < 0)
        return false;
    bool shown = false;
    // A stream whose pictures change size yields nothing until their size matches again.
    if (picture_->width != width_ || picture_->height != height_) {
        logVerbose("Decoder: picture of %dx%d does not match %dx%d", picture_->width, picture_->height,
                   width_, height_);
    } else if (!frame) {
        shown = true;
    } else if (copiesPlanes(picture_->format, picture_->color_range)) {
        copyPlanes(frame);
        shown = true;
    } else if (prepareScaler(picture_->format, picture_->color_range)) {
        const dvrImage::PlaneLayout layout = dvrImage::planeLayout(imageFormat_, width_, height_);
        std::uint8_t* planes[4] = {};
        int strides[4] = {};
        for (int plane = 0; plane < layout.count; ++plane) {
            planes[plane] = frame + layout.offset[plane];
            strides[plane] = layout.stride[plane];
        }
        sws_scale(scaler_, picture_->data, picture_->linesize, 0, height_, planes, strides);
        shown = true;
    }
    // keyFrame is written only when a picture was produced; otherwise the caller's value stays.
    if (shown)
        keyFrame = picture_->key_frame != 0;
    // The frame's buffers are released so that the next receive can reuse picture_.
    av_frame_unref(picture_);
    return shown;
}
