#pragma once

#include <cstdint>
#include <string>

#include "playback/dvrCameraPair.h"
#include "playback/dvrRecordPosition.h"

struct dvrIndexRow;

// One stored frame of the frame window as its index row describes it: the camera, when it was
// taken, whether it is a key frame and where its record lies, with what the row says of the
// record (size, flags, codec) so that the record can be checked before it is decoded.
struct dvrFrameDescriptor {
    std::int64_t key = 0; // the row's key: the same row loaded twice is one frame
    dvrCameraPair camera;
    bool keyFrame = false;
    std::int64_t time = 0; // seconds since 1970-01-01 UTC
    int milliseconds = 0;
    dvrRecordPosition position;
    std::uint32_t bytes = 0;
    std::uint32_t flags = 0;
    std::string codec;

    // False when the row cannot name a record (no drive letter, position or milliseconds out of range).
    static bool fromRow(const dvrIndexRow& row, dvrFrameDescriptor& descriptor);
    // The row the descriptor came from, as far as the record can be checked against it.
    dvrIndexRow toRow() const;

    // Time order: seconds, then milliseconds, then the row key.
    bool isBefore(const dvrFrameDescriptor& other) const;
    // Milliseconds since 1970, for comparisons with play positions.
    std::int64_t instant() const { return time * 1000 + milliseconds; }
};
