/*
 * Converts a decoded AVFrame into the camera image's planar 4:2:0 buffer. A YUV420P picture that
 * is not full-range (JPEG) and has the target size is copied plane by plane using dvrImage's
 * offsets, strides and row counts. Any other picture goes through libswscale, whose context is
 * kept in scaler_ and reused by sws_getCachedContext while source and target stay the same.
 */
#include "cameras/rtsp/dvrPictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "cameras/image/dvrImage.h"

dvrPictureConverter::~dvrPictureConverter() {
    sws_freeContext(scaler_);
}

bool dvrPictureConverter::toPlanar420(const AVFrame& picture, std::uint8_t* planes, int width, int height) {
    // Empty sizes or a null buffer return false before anything is written.
    if (picture.width < 1 || picture.height < 1 || width < 1 || height < 1 || !planes)
        return false;
    const dvrImage::PlaneLayout layout = dvrImage::planeLayout(dvrImage::formatPlanar420, width, height);
    // Most cameras send limited-range 4:2:0: at full size the planes only change hands.
    if (picture.format == AV_PIX_FMT_YUV420P && picture.color_range != AVCOL_RANGE_JPEG && picture.width == width &&
        picture.height == height) {
        for (int plane = 0; plane < layout.count; ++plane)
            av_image_copy_plane(planes + layout.offset[plane], layout.stride[plane], picture.data[plane],
                                picture.linesize[plane], layout.stride[plane], layout.rows[plane]);
        return true;
    }
    // The picture serves motion detection and the live view: the fast filter is enough.
    scaler_ = sws_getCachedContext(scaler_, picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
                                   width, height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_)
        return false;
    std::uint8_t* targets[4] = {};
    int strides[4] = {};
    for (int plane = 0; plane < layout.count; ++plane) {
        targets[plane] = planes + layout.offset[plane];
        strides[plane] = layout.stride[plane];
    }
    // Success needs sws_scale to report exactly height output rows.
    return sws_scale(scaler_, picture.data, picture.linesize, 0, picture.height, targets, strides) == height;
}
