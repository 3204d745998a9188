/*
 * Converts index rows to frame descriptors and back, and gives descriptors a total time order that
 * breaks ties by row key.
 */
#include "playback/dvrFrameDescriptor.h"

#include <tuple>

#include "storage/dvrIndexRow.h"
#include "storage/dvrStoredRecord.h"

bool dvrFrameDescriptor::fromRow(const dvrIndexRow& row, dvrFrameDescriptor& descriptor) {
    // Page and offset are cast to uint32, so they must fit in 32 bits, and milliseconds must be
    // 0..999 so that instant() stays inside its second. Only partition[0] is kept, as the drive
    // letter.
    if (row.partition.empty() || row.page < 0 || row.page > 0xffffffffLL || row.offset < 0 ||
        row.offset > 0xffffffffLL || row.milliseconds < 0 || row.milliseconds > 999)
        return false;
    descriptor.key = row.key;
    descriptor.camera = {row.device, row.input};
    descriptor.keyFrame = (row.flags & dvrStoredRecord::keyFrameFlag) != 0;
    descriptor.time = row.time;
    descriptor.milliseconds = row.milliseconds;
    descriptor.position = {row.partition[0], static_cast<std::uint32_t>(row.page),
                           static_cast<std::uint32_t>(row.offset)};
    descriptor.bytes = row.bytes;
    descriptor.flags = row.flags;
    descriptor.codec = row.codec;
    return true;
}

dvrIndexRow dvrFrameDescriptor::toRow() const {
    dvrIndexRow row;
    row.key = key;
    row.time = time;
    row.milliseconds = milliseconds;
    row.bytes = bytes;
    row.flags = flags;
    row.codec = codec;
    row.device = camera.device;
    row.input = camera.input;
    // The drive letter becomes a one-character partition, the reverse of fromRow taking
    // partition[0].
    row.partition = std::string(1, position.drive);
    row.page = position.page;
    row.offset = position.offset;
    return row;
}

bool dvrFrameDescriptor::isBefore(const dvrFrameDescriptor& other) const {
    // std::tie compares field by field: 12.500 with key 7 comes before 12.500 with key 9, which
    // comes before 13.000 with key 1. Two distinct keys are never equal.
    return std::tie(time, milliseconds, key) < std::tie(other.time, other.milliseconds, other.key);
}
