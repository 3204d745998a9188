#include "cameras/rtsp/dvrPictureConverter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

dvrPictureConverter::~dvrPictureConverter() {
    sws_freeContext(scaler_);
}

bool dvrPictureConverter::toUyvy(const AVFrame& picture, std::uint8_t* uyvy, int width, int height) {
    if (picture.width < 1 || picture.height < 1 || width < 1 || height < 1 || !uyvy)
        return false;
    // The picture serves motion detection and the live view: the fast filter is enough.
    scaler_ = sws_getCachedContext(scaler_, picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
                                   width, height, AV_PIX_FMT_UYVY422, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler_)
        return false;
    std::uint8_t* planes[4] = {uyvy, nullptr, nullptr, nullptr};
    int strides[4] = {width * 2, 0, 0, 0};
    return sws_scale(scaler_, picture.data, picture.linesize, 0, picture.height, planes, strides) == height;
}
