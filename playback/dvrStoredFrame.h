#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cameras/capture/dvrFrameRecord.h"

struct dvrFrameDescriptor;

// One stored frame taken out of a page file: its 220-byte header followed by its compressed
// data, made only from a record that is the frame its index row describes.
class dvrStoredFrame {
public:
    // Takes the frame from the bytes of a record (available bytes from its start). False, with
    // the reason, when they do not hold the whole record or the record is not the descriptor's
    // frame: extension length, size, codec, time, board or input differ, or the size is out of
    // range. A key flag that differs from the index's is no mismatch: keyFlagDiffers says so and
    // the index's flag counts.
    bool take(const std::uint8_t* record, std::size_t available, const dvrFrameDescriptor& descriptor,
              std::string& reason);

    const dvrFrameRecord& header() const { return header_; }
    // Header and data as stored, header first.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    const std::uint8_t* data() const { return bytes_.data() + dvrFrameRecord::headerSize; }
    std::size_t dataSize() const { return header_.compressedSize; }
    bool keyFlagDiffers() const { return keyFlagDiffers_; }

private:
    dvrFrameRecord header_;
    std::vector<std::uint8_t> bytes_;
    bool keyFlagDiffers_ = false;
};
