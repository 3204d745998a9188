/*
 * Turns the raw bytes of a page-file record into a stored frame, but only after the record parses
 * and matches the descriptor's index row. On any failure the reason is set, and the frame's
 * earlier header, bytes and flag stay as they were.
 */
#include "playback/dvrStoredFrame.h"

#include "playback/dvrFrameDescriptor.h"
#include "storage/dvrIndexRow.h"
#include "storage/dvrStoredRecord.h"

bool dvrStoredFrame::take(const std::uint8_t* record, std::size_t available, const dvrFrameDescriptor& descriptor,
                          std::string& reason) {
    dvrStoredRecord::Parsed parsed;
    if (!dvrStoredRecord::parse(record, available, parsed, reason))
        return false;
    // The key flag alone may differ: the index's counts.
    dvrIndexRow row = descriptor.toRow();
    const std::uint32_t storedKey = parsed.header.keyFrame & dvrStoredRecord::keyFrameFlag;
    // The row takes the record's own key bit, so matches cannot fail on that bit alone. For
    // example, a row without the key bit and a stored key frame give a row with the bit set.
    row.flags = (row.flags & ~dvrStoredRecord::keyFrameFlag) | storedKey;
    if (!dvrStoredRecord::matches(parsed, row, reason))
        return false;
    // Widened to size_t before the add. The data must end within the available bytes, and this is
    // checked only after parse and matches have passed.
    const std::size_t end = static_cast<std::size_t>(parsed.dataOffset) + parsed.header.compressedSize;
    if (end > available) {
        reason = "the record is cut short";
        return false;
    }
    header_ = parsed.header;
    // True when the stored key bit and the descriptor's key flag disagree, for example a stored
    // key frame with the descriptor's keyFrame false.
    keyFlagDiffers_ = (storedKey != 0) != descriptor.keyFrame;
    bytes_.resize(dvrFrameRecord::headerSize + parsed.header.compressedSize);
    // The header comes from the start of the record and the data follows it at once. Any bytes
    // between the header and dataOffset are not kept.
    std::copy(record, record + dvrFrameRecord::headerSize, bytes_.begin());
    std::copy(record + parsed.dataOffset, record + end, bytes_.begin() + dvrFrameRecord::headerSize);
    return true;
}
