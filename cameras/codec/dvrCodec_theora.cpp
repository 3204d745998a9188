/*
 * Compresses and decompresses single Theora data packets through libtheora, with libswscale
 * converting between the image's format and the planar 4:2:0 that Theora codes. Recorded frames
 * carry no headers, so open sets up a decoder from the headers of a throwaway encoder that
 * makeEncoder builds with the same geometry and settings as the real one, and headerPackets hands
 * out those same headers for a stream. The picture sits centred in a frame padded to 16-pixel
 * blocks: compress writes it into black padded planes and decode crops it back out. Decoding feeds
 * packets in order with a made-up first-packet flag and granule positions, which close resets.
 */
#include "cameras/codec/dvrCodec_theora.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>
}

#include "cameras/codec/dvrFfmpegScaler.h"
#include "cameras/image/dvrImage.h"
#include "core/log/dvrLog.h"

namespace {

// Black in limited-range Y'CbCr, for the padding around the picture.
constexpr std::uint8_t blackLuma = 16;
constexpr std::uint8_t blackChroma = 128;

} // namespace

// Example: 100 x 50 gives a 112 x 64 frame, with offsets (112-100)/2 = 6 and (64-50)/2 = 7 rounded
// down to 6, so the chroma offsets halve exactly.
dvrCodec_theora::FrameGeometry dvrCodec_theora::geometryFor(int width, int height) {
    FrameGeometry geometry;
    geometry.paddedWidth = (width + 15) & ~15;
    geometry.paddedHeight = (height + 15) & ~15;
    geometry.offsetX = ((geometry.paddedWidth - width) / 2) & ~1;
    geometry.offsetY = ((geometry.paddedHeight - height) / 2) & ~1;
    return geometry;
}

std::int64_t dvrCodec_theora::nextGranulePosition(std::int64_t granulePosition) {
    std::int64_t next = granulePosition + 1;
    // Five positions run in a row and then the next one jumps: from 44 the next is 45, whose
    // remainder 5 exceeds 4, so it becomes 44 + 36 = 80.
    if (next % 40 > 4)
        next = granulePosition + 36;
    return next;
}

dvrCodec_theora::dvrCodec_theora(dvrImage* image, int mode) : dvrCodec(image, mode) {
    setCode("THEO");
    setKeyFrameInterval(keyFrameIntervalSetting());
}

dvrCodec_theora::~dvrCodec_theora() {
    stopObserving();
    close();
}

void dvrCodec_theora::close() {
    // Each pointer is nulled after it is freed, so close can run again from open, from a failed
    // open or from the destructor without freeing anything twice.
    th_encode_free(encoder_);
    encoder_ = nullptr;
    th_decode_free(decoder_);
    decoder_ = nullptr;
    sws_freeContext(inputScaler_);
    inputScaler_ = nullptr;
    sws_freeContext(outputScaler_);
    outputScaler_ = nullptr;
    // The next stream decoded starts again at granule 0 with a beginning-of-stream packet.
    granulePosition_ = 0;
    firstPacket_ = true;
    setOpen(false);
}

bool dvrCodec_theora::makeEncoder(th_enc_ctx*& encoder) {
    dvrImage* picture = image();
    th_info info;
    th_info_init(&info);
    // The coded frame takes the padded size, and the picture region inside it takes the image's
    // size at the geometry's offsets, so geometry_ must be set before this runs.
    info.frame_width = static_cast<ogg_uint32_t>(geometry_.paddedWidth);
    info.frame_height = static_cast<ogg_uint32_t>(geometry_.paddedHeight);
    info.pic_width = static_cast<ogg_uint32_t>(picture->width());
    info.pic_height = static_cast<ogg_uint32_t>(picture->height());
    info.pic_x = static_cast<ogg_uint32_t>(geometry_.offsetX);
    info.pic_y = static_cast<ogg_uint32_t>(geometry_.offsetY);
    info.fps_numerator = 4;
    info.fps_denominator = 1;
    info.aspect_numerator = 0;
    info.aspect_denominator = 0;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    // With no target bitrate the encoder uses the quality setting. The codec's quality is divided
    // by 3, so 90 gives 30, and the value is kept so that compress changes it only when the
    // setting changes.
    info.target_bitrate = 0;
    info.quality = quality() / 3;
    encoderQuality_ = info.quality;
    info.keyframe_granule_shift = 6;
    encoder = th_encode_alloc(&info);
    th_info_clear(&info);
    if (!encoder)
        return false;
    // The granule shift grows as needed before the headers are written.
    ogg_uint32_t frequency = static_cast<ogg_uint32_t>(keyFrameInterval());
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &frequency, sizeof frequency);
    // The quickest search: a recorder compresses every camera in real time.
    int speed = 0;
    if (th_encode_ctl(encoder, TH_ENCCTL_GET_SPLEVEL_MAX, &speed, sizeof speed) == 0)
        th_encode_ctl(encoder, TH_ENCCTL_SET_SPLEVEL, &speed, sizeof speed);
    return true;
}

bool dvrCodec_theora::makeDecoder(th_enc_ctx* headerSource) {
    th_info info;
    th_comment comment;
    th_comment headerComment;
    th_setup_info* setup = nullptr;
    th_info_init(&info);
    th_comment_init(&comment);
    th_comment_init(&headerComment);
    ogg_packet header;
    int headers = 0;
    bool accepted = true;
    // Each header the encoder flushes goes straight into the decoder's header parser, where a
    // result above 0 means it took the header. The loop stops at the first refusal or when the
    // encoder has no headers left.
    while (accepted && th_encode_flushheader(headerSource, &headerComment, &header) > 0) {
        accepted = th_decode_headerin(&info, &comment, &setup, &header) > 0;
        ++headers;
    }
    // A decoder is made only from exactly three accepted headers and a setup table.
    if (accepted && headers == 3 && setup)
        decoder_ = th_decode_alloc(&info, setup);
    // The setup, comment and info are released on every path, whether or not a decoder was made
    // from them.
    th_setup_free(setup);
    th_comment_clear(&headerComment);
    th_comment_clear(&comment);
    th_info_clear(&info);
    return decoder_ != nullptr;
}

bool dvrCodec_theora::headerPackets(int width, int height, std::vector<std::vector<std::uint8_t>>& packets) {
    packets.clear();
    // Odd, too small or oversized sizes give no packets.
    if (width < 2 || height < 2 || width % 2 || height % 2 || width > dvrImage::maximumSide ||
        height > dvrImage::maximumSide)
        return false;
    // A throwaway image and codec supply the size, quality and key-frame interval that makeEncoder
    // reads; the codec is never opened, so its geometry is set by hand.
    dvrImage picture(width, height, dvrImage::formatUYVY, 2);
    dvrCodec_theora codec(&picture, modeDecoder);
    codec.geometry_ = geometryFor(width, height);
    th_enc_ctx* encoder = nullptr;
    if (!codec.makeEncoder(encoder))
        return false;
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet header;
    while (th_encode_flushheader(encoder, &comment, &header) > 0)
        packets.emplace_back(header.packet, header.packet + header.bytes);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    // Success means exactly three headers came out; packets holds whatever was flushed either way.
    return packets.size() == 3;
}

bool dvrCodec_theora::open() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    // Every open starts from nothing, and each failure below closes again, so no half-built
    // context remains.
    close();
    dvrImage* picture = image();
    if (!picture)
        return false;
    const int width = picture->width();
    const int height = picture->height();
    if (width < 2 || height < 2 || width % 2 || height % 2) {
        logWarning("Theora: picture size %dx%d cannot be compressed", width, height);
        return false;
    }
    geometry_ = geometryFor(width, height);
    if (wantsDecoder()) {
        // Only an encoder makes the headers the decoder is set up from.
        th_enc_ctx* headerSource = nullptr;
        // The header-only encoder is freed whether or not the decoder was made. The output scaler
        // turns decoded 4:2:0 into UYVY, the only format decode accepts.
        bool made = makeEncoder(headerSource) && makeDecoder(headerSource);
        th_encode_free(headerSource);
        outputScaler_ =
            dvrFfmpegScaler::make(width, height, AV_PIX_FMT_YUV420P, false, AV_PIX_FMT_UYVY422, false);
        if (!made || !outputScaler_) {
            close();
            return false;
        }
    }
    if (wantsEncoder()) {
        // Image formats that have no libswscale layout cannot be read by the input scaler.
        AVPixelFormat source = static_cast<AVPixelFormat>(dvrFfmpegScaler::layoutOf(picture->format()));
        if (source == AV_PIX_FMT_NONE) {
            logWarning("Theora: image format %d cannot be compressed", picture->format());
            close();
            return false;
        }
        inputScaler_ = dvrFfmpegScaler::make(width, height, source, false, AV_PIX_FMT_YUV420P, false);
        if (!inputScaler_ || !makeEncoder(encoder_)) {
            close();
            return false;
        }
        // Recorded frames carry no headers; the ones made here are passed over.
        th_comment comment;
        th_comment_init(&comment);
        ogg_packet header;
        // The headers are drained and dropped, and nothing is kept, so the headers a decoder needs
        // come from headerPackets instead.
        while (th_encode_flushheader(encoder_, &comment, &header) > 0) {
        }
        th_comment_clear(&comment);
        const std::size_t lumaSize = static_cast<std::size_t>(geometry_.paddedWidth) * geometry_.paddedHeight;
        // The whole buffer is filled with chroma 128, then the luma part is overwritten with 16.
        // compress writes only the picture region, so the border stays black on every frame. For
        // 112 x 64, luma takes 7168 bytes and each chroma plane takes 1792.
        paddedPlanes_.assign(lumaSize + lumaSize / 2, blackChroma);
        std::memset(paddedPlanes_.data(), blackLuma, lumaSize);
    }
    setOpen(true);
    return true;
}

bool dvrCodec_theora::compress() {
    std::lock_guard<std::recursive_mutex> guard(lock());
    dvrImage* picture = image();
    if (!picture || !encoder_)
        return false;
    const int width = picture->width();
    const int height = picture->height();
    const int lumaStride = geometry_.paddedWidth;
    const int chromaStride = geometry_.paddedWidth / 2;
    std::uint8_t* luma = paddedPlanes_.data();
    // Cb follows the luma plane and Cr follows Cb, and each chroma plane is a quarter of the luma
    // size.
    std::uint8_t* blue = luma + static_cast<std::size_t>(lumaStride) * geometry_.paddedHeight;
    std::uint8_t* red = blue + static_cast<std::size_t>(chromaStride) * (geometry_.paddedHeight / 2);

    // The picture goes into the padded planes with their own strides, at its offsets.
    std::uint8_t* pictureStart[4] = {
        luma + static_cast<std::size_t>(geometry_.offsetY) * lumaStride + geometry_.offsetX,
        blue + static_cast<std::size_t>(geometry_.offsetY / 2) * chromaStride + geometry_.offsetX / 2,
        red + static_cast<std::size_t>(geometry_.offsetY / 2) * chromaStride + geometry_.offsetX / 2,
        nullptr};
    const int pictureStrides[4] = {lumaStride, chromaStride, chromaStride, 0};
    const std::uint8_t* source[4];
    int sourceStrides[4];
    dvrFfmpegScaler::planesOf(picture->captureBuffer(), picture->format(), width, height, source, sourceStrides);
    // Only the picture's rows are converted, and the padding is never written.
    sws_scale(inputScaler_, source, sourceStrides, 0, height, pictureStart, pictureStrides);

    // A new quality takes effect with this frame.
    int wanted = quality() / 3;
    // encoderQuality_ changes only when libtheora accepts the value, so a refused value is tried
    // again on the next frame.
    if (wanted != encoderQuality_ &&
        th_encode_ctl(encoder_, TH_ENCCTL_SET_QUALITY, &wanted, sizeof wanted) == 0)
        encoderQuality_ = wanted;

    th_ycbcr_buffer planes;
    planes[0] = {geometry_.paddedWidth, geometry_.paddedHeight, lumaStride, luma};
    planes[1] = {geometry_.paddedWidth / 2, geometry_.paddedHeight / 2, chromaStride, blue};
    planes[2] = {geometry_.paddedWidth / 2, geometry_.paddedHeight / 2, chromaStride, red};
    if (th_encode_ycbcr_in(encoder_, planes) != 0) {
        logWarning("Theora: the encoder refused a picture");
        return false;
    }
    ogg_packet packet;
    // One data packet is taken per frame; the 0 marks this frame as not the last in the stream.
    if (th_encode_packetout(encoder_, 0, &packet) <= 0) {
        logWarning("Theora: the encoder gave no packet");
        return false;
    }
    logVerbose("compressed (theora) %ld bytes: bos %ld, eos %ld, gran %d, pno %d", packet.bytes, packet.b_o_s,
               packet.e_o_s, static_cast<int>(packet.granulepos), static_cast<int>(packet.packetno));
    const std::size_t size = static_cast<std::size_t>(packet.bytes);
    // A packet larger than the image's capacity is dropped rather than truncated.
    if (size > dvrImage::compressedCapacity) {
        logWarning("Compressed frame of %zu bytes does not fit into %zu bytes; frame dropped", size,
                   dvrImage::compressedCapacity);
        return false;
    }
    std::memcpy(picture->compressedBuffer(), packet.packet, size);
    // th_packet_iskeyframe returns 1 only for a key-frame data packet.
    return picture->setCompressed(size, th_packet_iskeyframe(&packet) == 1);
}

bool dvrCodec_theora::decompress() { return decode(true); }

bool dvrCodec_theora::decompressWithoutPicture() { return decode(false); }

bool dvrCodec_theora::decode(bool show) {
    std::lock_guard<std::recursive_mutex> guard(lock());
    dvrImage* picture = image();
    if (!picture || !decoder_ || picture->format() != dvrImage::formatUYVY)
        return false;
    const std::size_t size = picture->compressedSize();
    if (size > dvrImage::compressedCapacity)
        return false;
    ogg_packet packet;
    packet.packet = picture->compressedBuffer();
    packet.bytes = static_cast<long>(size);
    // Packets are fed as if they came from one stream: the first one since open is marked as the
    // beginning, and each takes the next position in the granule sequence.
    packet.b_o_s = firstPacket_ ? 1 : 0;
    packet.e_o_s = 0;
    packet.granulepos = granulePosition_;
    packet.packetno = 0;
    // The flag and the granule position advance before decoding, so a refused packet still uses up
    // its position.
    firstPacket_ = false;
    granulePosition_ = nextGranulePosition(granulePosition_);

    int result = th_decode_packetin(decoder_, &packet, nullptr);
    logVerbose("%d", result);
    logVerbose("decompressed (theora) %ld bytes", packet.bytes);
    // Negative results are errors; zero and positive results, such as a duplicate-frame notice,
    // count as decoded.
    if (result < 0)
        return false;
    if (!show)
        return picture->setCompressed(size, th_packet_iskeyframe(&packet) == 1);
    th_ycbcr_buffer planes;
    if (th_decode_ycbcr_out(decoder_, planes) != 0)
        return false;
    // Only the picture region, at its offsets, is shown.
    const std::uint8_t* source[4] = {
        planes[0].data + static_cast<std::ptrdiff_t>(geometry_.offsetY) * planes[0].stride +
            geometry_.offsetX,
        planes[1].data + static_cast<std::ptrdiff_t>(geometry_.offsetY / 2) * planes[1].stride +
            geometry_.offsetX / 2,
        planes[2].data + static_cast<std::ptrdiff_t>(geometry_.offsetY / 2) * planes[2].stride +
            geometry_.offsetX / 2,
        nullptr};
    const int sourceStrides[4] = {planes[0].stride, planes[1].stride, planes[2].stride, 0};
    std::uint8_t* target[4] = {picture->captureBuffer(), nullptr, nullptr, nullptr};
    // UYVY is a single packed plane of two bytes per pixel, so a 100-pixel row spans 200 bytes.
    const int targetStrides[4] = {picture->width() * 2, 0, 0, 0};
    sws_scale(outputScaler_, source, sourceStrides, 0, picture->height(), target, targetStrides);
    return picture->setCompressed(size, th_packet_iskeyframe(&packet) == 1);
}
