#include "cameras/image/dvrFullRangePlanes.h"

#include <cstddef>

#include "cameras/image/dvrImage.h"

namespace {

// x / 255 for 0 <= x <= 65534 in 16-bit arithmetic, so that the loops below vectorise.
inline std::uint16_t divideBy255(std::uint16_t x) {
    return static_cast<std::uint16_t>((x + 1 + (x >> 8)) >> 8);
}

// 0..255 onto 16..235, rounded to the nearest.
inline std::uint8_t limitedLuminance(std::uint8_t value) {
    return static_cast<std::uint8_t>(16 + divideBy255(static_cast<std::uint16_t>(value * 219 + 127)));
}

// 0..255 onto 16..240 around 128, rounded to the nearest: 128 + (value - 128) * 224 / 255.
inline std::uint8_t limitedChroma(std::uint16_t value) {
    return static_cast<std::uint8_t>(divideBy255(static_cast<std::uint16_t>(value * 224 + 4095)));
}

} // namespace

void dvrFullRangePlanes::toLimitedPlanar420(std::uint8_t* planes, int width, int height, bool chromaFullHeight) {
    const dvrImage::PlaneLayout layout = dvrImage::planeLayout(dvrImage::formatPlanar420, width, height);
    const std::size_t luma = layout.offset[1];
    for (std::size_t i = 0; i < luma; ++i)
        planes[i] = limitedLuminance(planes[i]);
    const std::size_t chromaWidth = static_cast<std::size_t>(layout.stride[1]);
    const int rows = layout.rows[1];
    if (!chromaFullHeight) {
        std::uint8_t* chroma = planes + luma;
        const std::size_t samples = 2 * chromaWidth * static_cast<std::size_t>(rows);
        for (std::size_t i = 0; i < samples; ++i)
            chroma[i] = limitedChroma(chroma[i]);
        return;
    }
    // Each 4:2:0 row comes from rows 2r and 2r + 1 of the 4:2:2 plane, which lie at or after it:
    // the halving works in place, U first, then V from behind the full-height U plane.
    const std::size_t fullPlane = chromaWidth * static_cast<std::size_t>(height);
    for (int plane = 0; plane < 2; ++plane) {
        const std::uint8_t* source = planes + luma + static_cast<std::size_t>(plane) * fullPlane;
        std::uint8_t* target = planes + layout.offset[1 + plane];
        for (int row = 0; row < rows; ++row) {
            const std::uint8_t* upper = source + static_cast<std::size_t>(2 * row) * chromaWidth;
            // An odd last row has no partner.
            const std::uint8_t* lower = 2 * row + 1 < height ? upper + chromaWidth : upper;
            std::uint8_t* out = target + static_cast<std::size_t>(row) * chromaWidth;
            for (std::size_t x = 0; x < chromaWidth; ++x)
                out[x] = limitedChroma(static_cast<std::uint16_t>((upper[x] + lower[x] + 1) >> 1));
        }
    }
}
