#pragma once

#include <cstddef>

// Where the planes of one frame lie within it: one plane for the packed formats, three (Y, U, V)
// for the planar ones.
struct dvrPlaneLayout {
    int count = 1;
    std::size_t offset[3] = {};
    int stride[3] = {}; // bytes per row
    int rows[3] = {};
};
