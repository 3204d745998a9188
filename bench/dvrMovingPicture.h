#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// A moving UYVY picture for encoding benchmarks: gradients with a fine texture and a block moving
// across, so every frame differs from the one before as a camera's would.
inline std::vector<std::uint8_t> movingPicture(int width, int height, int frame) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 2);
    const int side = height / 6;
    const int blockX = (frame * 6) % (width - side);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2) {
            const bool block = x >= blockX && x < blockX + side && y >= height / 4 && y < height / 4 + side;
            const int texture = ((x / 4 + y / 4) % 2) ? 5 : -5;
            const int luma = block ? 210 : 40 + 150 * x / width + texture;
            out[i++] = static_cast<std::uint8_t>(128 + 40.0 * std::sin((y + frame) * 0.02));
            out[i++] = static_cast<std::uint8_t>(luma);
            out[i++] = static_cast<std::uint8_t>(128 + 60 * y / height - 30);
            out[i++] = static_cast<std::uint8_t>(luma + (block ? 0 : 1));
        }
    return out;
}
