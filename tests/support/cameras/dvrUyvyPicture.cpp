/*
 * Returns an image's current picture as UYVY bytes. It uses the capture buffer as it is when the
 * image is already UYVY and converts it otherwise, sizing the copy from the UYVY frame size.
 */
#include "tests/support/cameras/dvrUyvyPicture.h"

#include "cameras/image/dvrImage.h"

std::vector<std::uint8_t> dvrUyvyPicture(dvrImage& image) {
    const std::uint8_t* pixels = image.format() == dvrImage::formatUYVY
                                     ? image.captureBuffer()
                                     : image.convert(dvrImage::formatUYVY, false);
    // A null buffer from the conversion gives an empty vector.
    if (!pixels)
        return {};
    return {pixels, pixels + dvrImage::frameBytes(dvrImage::formatUYVY, image.width(), image.height())};
}
