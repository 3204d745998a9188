#pragma once

#include <cstdint>

// A stretch [from, to) of one page file: drive (index into the drive table), page number and
// byte offsets.
struct dvrPageRange {
    std::uint32_t drive = 0;
    std::uint32_t page = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;

    bool operator==(const dvrPageRange&) const = default;
};
