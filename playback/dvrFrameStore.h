#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "playback/dvrFrameDescriptor.h"

class dvrRecordSource;
class dvrStoredFrame;

// The stored frames of one played camera around the play position, in time order, and which of
// them the decoder saw last. Copies of frames in key-frame groups behind the one shown are let
// go to keep memory small; they are read again from the source when stepping back needs them.
// Used by the view's worker thread only.
class dvrFrameStore {
public:
    // Entries further than this from the position are dropped.
    static constexpr std::int64_t keptSeconds = 30;

    // Takes the frames of these descriptors (window order) that are not held yet; a record that is
    // not the descriptor's frame is skipped with one log line. Returns the entries added.
    std::size_t addFrames(const std::vector<dvrFrameDescriptor>& descriptors, dvrRecordSource& source);

    // What to decode to show the position: entry indices in decoding order, empty when nothing
    // needs decoding. decoderFollows says whether the decoder's state is that of the entry shown
    // last, so that only the frames after it need decoding.
    std::vector<std::size_t> framesToShow(std::int64_t positionSeconds, int positionMilliseconds, bool decoderFollows);
    // The entry's frame, read again when its copy was let go; null when it cannot be had.
    const dvrStoredFrame* frameOf(std::size_t index);
    const dvrFrameDescriptor& descriptorOf(std::size_t index) const { return entries_[index].descriptor; }
    // Lets go of the copies in front of the key frame at or before the entry shown last.
    void releaseOlderGroups();

    std::size_t size() const { return entries_.size(); }
    std::size_t heldCopies() const;

private:
    struct Entry {
        dvrFrameDescriptor descriptor;
        std::shared_ptr<const dvrStoredFrame> frame;
        std::uint64_t serial = 0;
    };

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    void dropOutside(std::int64_t positionSeconds);
    // The index of the entry, none when it is gone.
    std::size_t indexOfSerial(std::uint64_t serial) const;
    // The last key frame at or before the entry, none without one.
    std::size_t keyFrameOf(std::size_t index) const;

    std::vector<Entry> entries_;
    // Row keys of records found not to be their descriptor's frame, with their times.
    std::map<std::int64_t, std::int64_t> refused_;
    std::optional<std::uint64_t> shown_;
    std::uint64_t nextSerial_ = 1;
    dvrRecordSource* source_ = nullptr;
};
