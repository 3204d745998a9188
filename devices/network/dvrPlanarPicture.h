#pragma once

#include <cstdint>
#include <vector>

// A decoded picture as JPEG holds it: full-range Y'CbCr planes, one after the other. The
// luminance plane is width x height; each chroma plane is (width + 1) / 2 samples wide and
// (height + 1) / 2 rows high, or height rows when chromaFullHeight (4:2:2).
struct dvrPlanarPicture {
    int width = 0;
    int height = 0;
    bool chromaFullHeight = false;
    // Always exactly the size of a 4:2:2 frame of width x height, whatever the layout, so that
    // buffers of one size can be exchanged with a camera's image.
    std::vector<std::uint8_t> pixels;
};
