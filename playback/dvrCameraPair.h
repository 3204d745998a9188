#pragma once

#include <compare>
#include <cstdint>

// A camera as recordings name it: the board ID of its board and its board input.
struct dvrCameraPair {
    std::int32_t device = 0;
    std::int32_t input = 0;

    auto operator<=>(const dvrCameraPair&) const = default;
};
