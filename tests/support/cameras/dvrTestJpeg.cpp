/*
 * Builds test JPEG pictures with libjpeg-turbo and spoils them on request. make draws a gradient
 * with a bright square that moves with the frame number and passes the RGB bytes to encode, which
 * compresses them. withBadHeader takes finished JPEG bytes and rewrites one field of the first
 * baseline frame header it finds.
 */
#include "tests/support/cameras/dvrTestJpeg.h"

#include <turbojpeg.h>

#include <algorithm>
#include <stdexcept>

std::vector<std::uint8_t> dvrTestJpeg::make(int width, int height, int frame, int quality) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // The square's side is a quarter of the shorter edge, at least 1. Per frame it moves side
    // pixels right and half that down, wrapping around. Example: 64x48 at frame 3 gives side 12,
    // left 36 % 52 = 36 and top 18 % 36 = 18.
    int side = std::max(1, std::min(width, height) / 4);
    int left = (frame * side) % std::max(1, width - side);
    int top = (frame * side / 2) % std::max(1, height - side);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3];
            bool inSquare = x >= left && x < left + side && y >= top && y < top + side;
            // Outside the square, red grows with x and green with y up to just under 200, and blue
            // stays at 60; all three channels are 250 inside the square.
            pixel[0] = inSquare ? 250 : static_cast<std::uint8_t>(x * 200 / width);
            pixel[1] = inSquare ? 250 : static_cast<std::uint8_t>(y * 200 / height);
            pixel[2] = inSquare ? 250 : 60;
        }
    return encode(rgb, width, height, TJSAMP_420, quality);
}

std::vector<std::uint8_t> dvrTestJpeg::encode(const std::vector<std::uint8_t>& rgb, int width, int height,
                                              int subsampling, int quality) {
    tjhandle handle = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // Rows are packed, so the pitch is width * 3 bytes; the flags are 0.
    int failed = tjCompress2(handle, rgb.data(), width, width * 3, height, TJPF_RGB, &jpeg, &size, subsampling,
                             quality, 0);
    std::vector<std::uint8_t> bytes;
    if (failed == 0)
        bytes.assign(jpeg, jpeg + size);
    // The output buffer and the handle are released before the throw on failure as well.
    tjFree(jpeg);
    tjDestroy(handle);
    if (failed != 0)
        throw std::runtime_error("JPEG compression failed");
    return bytes;
}

std::vector<std::uint8_t> dvrTestJpeg::withBadHeader(std::vector<std::uint8_t> jpeg, BadHeader fault) {
    // The baseline frame header: FF C0, length (2), precision (1), height (2), width (2),
    // component count (1), then per component: identifier, sampling, quantisation table.
    for (std::size_t at = 2; at + 13 < jpeg.size(); ++at) {
        if (jpeg[at] != 0xFF || jpeg[at + 1] != 0xC0)
            continue;
        switch (fault) {
        case BadHeader::quantisationTableIndex:
            jpeg[at + 12] = 7; // tables are numbered 0-3
            break;
        case BadHeader::zeroWidth:
            jpeg[at + 7] = 0;
            jpeg[at + 8] = 0;
            break;
        case BadHeader::oversizedWidth:
            jpeg[at + 7] = 0xFF; // 65,535: above the 65,500 libjpeg takes
            jpeg[at + 8] = 0xFF;
            break;
        }
        // Only the first FF C0 header is changed.
        return jpeg;
    }
    // A picture without an FF C0 marker, coded with another frame type, ends up here.
    throw std::runtime_error("JPEG without a baseline frame header");
}
