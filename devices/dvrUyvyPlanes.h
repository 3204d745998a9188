#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/dvrFrameBuffer.h"

// Writes a board's packed UYVY picture into a capture buffer in the buffer's own layout, in one
// pass: a packed buffer takes the bytes as they are; a planar one gets the luminance plane and
// the two chroma planes, each chroma sample of 4:2:0 the average of two rows rounded up, as
// libswscale halves UYVY for the encoders, so that recordings come out the same.
class dvrUyvyPlanes {
public:
    // False (and nothing written) when the picture holds fewer than width x height x 2 bytes
    // or the buffer's planes do not fit its size.
    static bool write(const std::uint8_t* uyvy, std::size_t bytes, const dvrFrameBuffer& target);
};
