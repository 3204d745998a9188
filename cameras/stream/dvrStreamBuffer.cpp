/*
 * Keeps compressed frames end to end in one fixed byte array, with an entry per frame holding its
 * position. add appends at fill_, handOver moves handed_ past the entries the handler accepts,
 * dropHanded moves the unhanded bytes to the front, and clear empties everything.
 */
#include "cameras/stream/dvrStreamBuffer.h"

#include <cstring>

namespace {
constexpr std::size_t initialEntries = 128;
}

dvrStreamBuffer::dvrStreamBuffer(std::size_t capacity) : bytes_(capacity) {
    entries_.reserve(initialEntries);
}

void dvrStreamBuffer::clear() {
    fill_ = 0;
    entries_.clear();
    handed_ = 0;
    groupOpen_ = false;
    groupHanded_ = false;
    refusedPending_ = false;
}

void dvrStreamBuffer::dropHanded() {
    if (handed_ == 0)
        return;
    if (handed_ == entries_.size()) {
        entries_.clear();
        fill_ = 0;
        handed_ = 0;
        return;
    }
    // Example: entries at 0, 400 and 900, fill_ 1200, two handed: bytes 900-1199 move to 0, fill_
    // becomes 300 and the last entry's position becomes 0.
    std::size_t first = entries_[handed_].position;
    std::memmove(bytes_.data(), bytes_.data() + first, fill_ - first);
    fill_ -= first;
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(handed_));
    for (Entry& entry : entries_)
        entry.position -= first;
    handed_ = 0;
}

dvrStreamBuffer::AddResult dvrStreamBuffer::add(const Entry& entry, const std::uint8_t* data) {
    if (entry.size == 0 || entry.size > bytes_.size())
        return AddResult::tooLarge;
    if (entry.keyFrame) {
        // The rest of a group that was being stored, or frames a full queue refused, are still
        // to be stored; a group nobody asked for is not.
        if (refusedPending_ || groupHanded_)
            dropHanded();
        else
            clear();
        groupHanded_ = false;
        // If the key frame still does not fit after the handed entries went, the unhanded rest
        // goes too, so the new group starts on an empty buffer.
        if (fill_ + entry.size > bytes_.size())
            clear();
        groupOpen_ = true;
    } else if (!groupOpen_) {
        return AddResult::beforeKeyFrame;
    }
    if (fill_ + entry.size > bytes_.size())
        dropHanded();
    if (fill_ + entry.size > bytes_.size()) {
        // Closing the group makes later non-key frames return beforeKeyFrame until the next key
        // frame.
        groupOpen_ = false;
        return AddResult::groupGivenUp;
    }
    std::memcpy(bytes_.data() + fill_, data, entry.size);
    Entry& kept = entries_.emplace_back(entry);
    kept.position = fill_;
    fill_ += entry.size;
    return AddResult::kept;
}

int dvrStreamBuffer::handOver(const Handler& handler) {
    int count = 0;
    // Reset first, so the flag reflects only this call.
    refusedPending_ = false;
    while (handed_ < entries_.size()) {
        const Entry& entry = entries_[handed_];
        if (!handler(entry, bytes_.data() + entry.position)) {
            refusedPending_ = true;
            break;
        }
        ++handed_;
        ++count;
        groupHanded_ = true;
    }
    return count;
}
