#pragma once

#include <cstdint>

// The four payload bytes of one dome frame, in wire order: Pelco-D command 1, command 2, data 1,
// data 2; Pelco-P data 1 to data 4. Both protocols put the same bits in the same places for
// everything but the lens and the camera switches.
struct dvrDomePayload {
    std::uint8_t c1 = 0;
    std::uint8_t c2 = 0;
    std::uint8_t d1 = 0;
    std::uint8_t d2 = 0;

    bool operator==(const dvrDomePayload&) const = default;
};
