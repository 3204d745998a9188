#pragma once

#include <cstdint>

struct AVFrame;
struct SwsContext;

// Turns a decoded picture into the camera image's pixels, scaled to the image's size with
// libswscale. The one place that knows how the camera image holds a picture.
class dvrPictureConverter {
public:
    dvrPictureConverter() = default;
    ~dvrPictureConverter();
    dvrPictureConverter(const dvrPictureConverter&) = delete;
    dvrPictureConverter& operator=(const dvrPictureConverter&) = delete;

    // Writes the picture as UYVY of width x height into uyvy (width * height * 2 bytes).
    bool toUyvy(const AVFrame& picture, std::uint8_t* uyvy, int width, int height);

private:
    SwsContext* scaler_ = nullptr;
};
