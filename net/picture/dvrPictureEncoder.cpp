#include "net/picture/dvrPictureEncoder.h"

#include <algorithm>
#include <png.h>
#include <turbojpeg.h>

#include "core/log/dvrLog.h"

dvrPictureEncoder::dvrPictureEncoder() = default;

dvrPictureEncoder::~dvrPictureEncoder() {
    if (compressor_)
        tjDestroy(compressor_);
}

namespace {
// The compression state of libjpeg-turbo or of libpng and zlib, above the pictures themselves.
constexpr std::size_t encoderStateBytes = 1u << 20;
} // namespace

std::size_t dvrPictureEncoder::largestEncodingBytes(int width, int height, bool png) {
    if (width < 1 || height < 1)
        return encoderStateBytes;
    if (png) {
        // Filter bytes and stored zlib blocks at worst, written once into the output.
        std::size_t raw = static_cast<std::size_t>(height) * (static_cast<std::size_t>(width) * 3 + 1);
        return raw + raw / 1000 + encoderStateBytes;
    }
    // The compressor's buffer, then the output copied from it.
    return 2 * static_cast<std::size_t>(tjBufSize(width, height, TJSAMP_420)) + encoderStateBytes;
}

bool dvrPictureEncoder::encodeJpeg(const std::uint8_t* rgb, int width, int height, int quality,
                                   std::vector<std::uint8_t>& out) {
    if (!rgb || width < 1 || height < 1)
        return false;
    if (!compressor_)
        compressor_ = tjInitCompress();
    if (!compressor_) {
        logError("[HTTP] JPEG compressor could not be made.\n");
        return false;
    }
    // One buffer of the largest size a JPEG of this picture can have: only what the encoding
    // writes is touched, and no growing buffer leaves copies behind.
    unsigned long size = tjBufSize(width, height, TJSAMP_420);
    unsigned char* jpeg = size == static_cast<unsigned long>(-1) ? nullptr : tjAlloc(static_cast<int>(size));
    if (!jpeg) {
        logError("[HTTP] JPEG encoding failed: no memory for %d x %d.\n", width, height);
        return false;
    }
    if (tjCompress2(compressor_, rgb, width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                    std::clamp(quality, 1, 100), TJFLAG_FASTDCT | TJFLAG_NOREALLOC) != 0) {
        logError("[HTTP] JPEG encoding failed: %s\n", tjGetErrorStr2(compressor_));
        tjFree(jpeg);
        return false;
    }
    out.assign(jpeg, jpeg + size);
    tjFree(jpeg);
    return true;
}

bool dvrPictureEncoder::encodePng(const std::uint8_t* rgb, int width, int height, std::vector<std::uint8_t>& out) {
    if (!rgb || width < 1 || height < 1)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // The first call measures, the second writes.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgb, 0, nullptr) || size == 0) {
        logError("[HTTP] PNG encoding failed: %s\n", image.message);
        png_image_free(&image);
        return false;
    }
    out.resize(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgb, 0, nullptr)) {
        logError("[HTTP] PNG encoding failed: %s\n", image.message);
        png_image_free(&image);
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}
