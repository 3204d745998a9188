/*
 * Converts camera frames between pixel layouts of one size for the libavcodec encoders. A dvrImage
 * format is first mapped to a libavutil layout, and a conversion context is built with that
 * layout, the target layout and both sample ranges set as options before initialisation; the
 * context is freed on any failure. For each frame, the frame buffer is split into plane pointers
 * and strides from dvrImage's plane layout, in the shape sws_scale expects.
 */
#include "cameras/codec/dvrFfmpegScaler.h"

#include "cameras/image/dvrImage.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The descriptor's RGB flag decides; a layout with no descriptor counts as not RGB.
bool isRgb(int layout) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(layout));
    return descriptor && (descriptor->flags & AV_PIX_FMT_FLAG_RGB);
}

} // namespace

SwsContext* dvrFfmpegScaler::make(int width, int height, int sourceLayout, bool sourceFullRange,
                                  int targetLayout, bool targetFullRange) {
    SwsContext* scaler = sws_alloc_context();
    if (!scaler)
        return nullptr;
    // The && chain stops at the first setter that fails. Source and target share one size, so the
    // context only changes layout, never resizes. A range option is 1 when full range is asked for
    // or the layout is RGB: a UYVY source for an MJPEG target gives src_range 0 and dst_range 1,
    // and an RGB24 source gives src_range 1 whatever flag is passed.
    bool set =
        av_opt_set_int(scaler, "srcw", width, 0) >= 0 && av_opt_set_int(scaler, "srch", height, 0) >= 0 &&
        av_opt_set_int(scaler, "dstw", width, 0) >= 0 && av_opt_set_int(scaler, "dsth", height, 0) >= 0 &&
        av_opt_set_int(scaler, "src_format", sourceLayout, 0) >= 0 &&
        av_opt_set_int(scaler, "dst_format", targetLayout, 0) >= 0 &&
        av_opt_set_int(scaler, "src_range", sourceFullRange || isRgb(sourceLayout), 0) >= 0 &&
        av_opt_set_int(scaler, "dst_range", targetFullRange || isRgb(targetLayout), 0) >= 0 &&
        av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0) >= 0;
    if (!set || sws_init_context(scaler, nullptr, nullptr) < 0) {
        sws_freeContext(scaler);
        return nullptr;
    }
    return scaler;
}

void dvrFfmpegScaler::planesOf(const std::uint8_t* frame, int imageFormat, int width, int height,
                               const std::uint8_t* planes[4], int strides[4]) {
    const dvrImage::PlaneLayout layout = dvrImage::planeLayout(imageFormat, width, height);
    for (int plane = 0; plane < 4; ++plane) {
        // Slots past the format's plane count get a null pointer and stride 0, so all four entries
        // are always set.
        planes[plane] = plane < layout.count ? frame + layout.offset[plane] : nullptr;
        strides[plane] = plane < layout.count ? layout.stride[plane] : 0;
    }
}

int dvrFfmpegScaler::layoutOf(int imageFormat) {
    switch (imageFormat) {
    case dvrImage::formatUYVY:
        return AV_PIX_FMT_UYVY422;
    case dvrImage::formatRGB24:
        return AV_PIX_FMT_RGB24;
    case dvrImage::formatBGR24:
        return AV_PIX_FMT_BGR24;
    case dvrImage::formatPlanar422:
        return AV_PIX_FMT_YUV422P;
    case dvrImage::formatPlanar420:
        return AV_PIX_FMT_YUV420P;
    // AV_PIX_FMT_NONE, which the encoder's setup treats as a format it cannot compress.
    default:
        return AV_PIX_FMT_NONE;
    }
}
