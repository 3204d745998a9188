/*
 * Copies a camera's current image under the camera's recursive image lock and converts it to RGB
 * later, outside the lock. identify reads only the image pointer and frame counter (and optionally
 * the size and format), which is enough to tell whether the frame is new without copying.
 * workingBytes gives the peak memory of the copy and its conversion.
 */
#include "net/picture/dvrCameraFrame.h"

#include <algorithm>
#include <mutex>

#include "cameras/dvrCamera.h"
#include "cameras/image/dvrImage.h"
#include "cameras/image/dvrPixelConversion.h"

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

std::size_t dvrCameraFrame::rgbBytes(const Shape& shape) {
    // Negative sizes count as zero. For example, 640 × 480 gives 921600 bytes.
    return static_cast<std::size_t>(std::max(shape.width, 0)) * static_cast<std::size_t>(std::max(shape.height, 0)) *
           3;
}

std::size_t dvrCameraFrame::workingBytes(const Shape& shape) {
    // The copy, the RGB picture and the work buffer of a conversion to it (see toRgb).
    std::size_t bytes = shape.frameBytes + rgbBytes(shape);
    if (shape.format != dvrImage::formatRGB24)
        bytes += rgbBytes(shape) / 3 * 4;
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
    // The copy holds the pixels once the lock is released, so the camera may go on writing its
    // buffer.
    pixels_.assign(pixels, pixels + image->frameSize());
    return true;
}

bool dvrCameraFrame::toRgb(std::vector<std::uint8_t>& rgb) const {
    if (width_ < 1 || height_ < 1 || pixels_.empty())
        return false;
    const std::size_t pixelCount = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    if (format_ == dvrImage::formatRGB24) {
        // An RGB24 buffer shorter than three bytes per pixel is refused.
        if (pixels_.size() < pixelCount * 3)
            return false;
        rgb.assign(pixels_.begin(), pixels_.begin() + static_cast<std::ptrdiff_t>(pixelCount * 3));
        return true;
    }
    // The conversion writes three bytes per pixel into rgb and uses a work buffer of four bytes
    // per pixel.
    rgb.resize(pixelCount * 3);
    std::vector<std::uint8_t> work(pixelCount * 4);
    return dvrPixelConversion::convert(pixels_.data(), format_, rgb.data(), dvrImage::formatRGB24, work.data(), width_,
                                       height_);
}
