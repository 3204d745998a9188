#pragma once

#include <cstdint>

// Where a stored record starts: the drive letter as the index holds it, the page file on that
// drive and the byte offset in the page file.
struct dvrRecordPosition {
    char drive = 0;
    std::uint32_t page = 0;
    std::uint32_t offset = 0;

    bool operator==(const dvrRecordPosition&) const = default;
};
