#include "cameras/image/dvrFullRangePlanes.h"

#include <array>
#include <cstddef>

#include "cameras/image/dvrImage.h"

namespace {

struct RangeTables {
    std::array<std::uint8_t, 256> luminance{}, chroma{};
    RangeTables() {
        for (int i = 0; i < 256; ++i) {
            // 0..255 onto 16..235 and 16..240, rounded.
            luminance[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(16 + (i * 219 + 127) / 255);
            chroma[static_cast<std::size_t>(i)] =
                static_cast<std::uint8_t>(128 + ((i - 128) * 224 + (i >= 128 ? 127 : -127)) / 255);
        }
    }
};

const RangeTables& tables() {
    static const RangeTables instance;
    return instance;
}

} // namespace

void dvrFullRangePlanes::toLimitedPlanar420(std::uint8_t* planes, int width, int height, bool chromaFullHeight) {
    const RangeTables& t = tables();
    const dvrImage::PlaneLayout layout = dvrImage::planeLayout(dvrImage::formatPlanar420, width, height);
    const std::size_t luma = layout.offset[1];
    for (std::size_t i = 0; i < luma; ++i)
        planes[i] = t.luminance[planes[i]];
    const std::size_t chromaWidth = static_cast<std::size_t>(layout.stride[1]);
    const int rows = layout.rows[1];
    if (!chromaFullHeight) {
        std::uint8_t* chroma = planes + luma;
        const std::size_t samples = 2 * chromaWidth * static_cast<std::size_t>(rows);
        for (std::size_t i = 0; i < samples; ++i)
            chroma[i] = t.chroma[chroma[i]];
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
                out[x] = t.chroma[(upper[x] + lower[x] + 1) >> 1];
        }
    }
}
