/*
 * Decodes JPEG bytes with TurboJPEG and PNG bytes with libpng's simplified API into width, height
 * and one packed RGB buffer of 3 bytes a pixel, which pixel then reads row by row.
 */
#include "tests/support/net/dvrDecodedPicture.h"

#include <png.h>
#include <turbojpeg.h>

bool dvrDecodedPicture::decodeJpeg(const std::string& bytes) {
    tjhandle handle = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The header gives the size first, so the buffer can be sized before the pixels are decoded.
    bool ok = tjDecompressHeader3(handle, data, bytes.size(), &width, &height, &subsampling, &colourspace) == 0;
    if (ok) {
        rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
        ok = tjDecompress2(handle, data, bytes.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) == 0;
    }
    tjDestroy(handle);
    return ok;
}

bool dvrDecodedPicture::decodePng(const std::string& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return false;
    // Asking for RGB after the header is read makes libpng convert any PNG colour type, and
    // PNG_IMAGE_SIZE then counts 3 bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgb.resize(PNG_IMAGE_SIZE(image));
    bool ok = png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

std::vector<int> dvrDecodedPicture::pixel(int x, int y) const {
    // Rows are width*3 bytes long: in a picture 352 wide, pixel (2,1) starts at (1*352+2)*3 =
    // 1062.
    std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}
