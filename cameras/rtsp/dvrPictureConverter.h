#pragma once

#include <cstdint>

struct AVFrame;
struct SwsContext;

// Turns a decoded picture into the camera image's pixels: planar 4:2:0 as dvrImage lays it out.
// A picture already in that layout and size is copied plane by plane; any other is scaled and
// converted with libswscale. The one place that knows how the camera image holds a picture.
class dvrPictureConverter {
public:
    dvrPictureConverter() = default;
    ~dvrPictureConverter();
    dvrPictureConverter(const dvrPictureConverter&) = delete;
    dvrPictureConverter& operator=(const dvrPictureConverter&) = delete;

    // Writes the picture as planar 4:2:0 of width x height into planes
    // (dvrImage::frameBytes(formatPlanar420, width, height) bytes).
    bool toPlanar420(const AVFrame& picture, std::uint8_t* planes, int width, int height);

private:
    SwsContext* scaler_ = nullptr;
};
