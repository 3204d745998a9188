#include "net/picture/dvrCameraFrame.h"

#include <algorithm>
#include <mutex>

#include "cameras/dvrCamera.h"
#include "cameras/image/dvrImage.h"
#include "cameras/image/dvrPixelConversion.h"
#include "net/picture/dvrPictureScaler.h"

bool dvrCameraFrame::identify(dvrCamera& camera, Identity& identity, Shape* shape) {
    std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
    dvrImage* image = camera.getImage();
    if (!image)
        return false;
    identity = {image, image->frameCounter.load()};
    if (shape)
        *shape = {image->width(), image->height(), image->format(), image->frameSize()};
    return true;
}

std::size_t dvrCameraFrame::workingBytes(const Shape& shape, int width, int height) {
    const std::size_t pixels = static_cast<std::size_t>(std::max(shape.width, 0)) *
                               static_cast<std::size_t>(std::max(shape.height, 0));
    // The copy, the two buffers of a conversion to RGB (see toRgb) and the scaled picture.
    std::size_t bytes = shape.frameBytes + static_cast<std::size_t>(std::max(width, 0)) *
                                               static_cast<std::size_t>(std::max(height, 0)) * 3;
    if (shape.format != dvrImage::formatRGB24)
        bytes += pixels * 8;
    return bytes;
}

bool dvrCameraFrame::copyFrom(dvrCamera& camera) {
    std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
    dvrImage* image = camera.getImage();
    if (!image)
        return false;
    identity_ = {image, image->frameCounter.load()};
    width_ = image->width();
    height_ = image->height();
    format_ = image->format();
    const std::uint8_t* pixels = image->captureBuffer();
    pixels_.assign(pixels, pixels + image->frameSize());
    return true;
}

bool dvrCameraFrame::toRgb(int width, int height, std::vector<std::uint8_t>& rgb) const {
    if (width < 1 || height < 1 || width_ < 1 || height_ < 1 || pixels_.empty())
        return false;
    const std::size_t pixelCount = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    std::vector<std::uint8_t> native;
    const std::uint8_t* source = pixels_.data();
    if (format_ != dvrImage::formatRGB24) {
        native.resize(pixelCount * 4);
        std::vector<std::uint8_t> work(pixelCount * 4);
        if (!dvrPixelConversion::convert(pixels_.data(), format_, native.data(), dvrImage::formatRGB24, work.data(),
                                         width_, height_))
            return false;
        source = native.data();
    } else if (pixels_.size() < pixelCount * 3) {
        return false;
    }
    rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    dvrPictureScaler::scale(source, width_, height_, rgb.data(), width, height);
    return true;
}
