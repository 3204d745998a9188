/*
 * Holds one camera's stored frames in time order and plans what to decode for a play position.
 * addFrames reads each new descriptor's record through the source and inserts it at its sorted
 * place. framesToShow first drops entries more than keptSeconds from the position, then picks the
 * first entry later than the position and returns the indices to decode. It starts from the
 * group's key frame, or from just after the last shown entry when the decoder still follows it.
 * Entries are tracked by serial rather than index, because inserts and erases shift indices.
 * frameOf rereads copies that releaseOlderGroups let go, through the source kept by the last
 * addFrames.
 */
#include "playback/dvrFrameStore.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "core/log/dvrLog.h"
#include "playback/dvrRecordSource.h"
#include "playback/dvrStoredFrame.h"

namespace {

void logSkipped(const dvrFrameDescriptor& descriptor, const std::string& reason) {
    logWarning("[FS] Skipped the frame of %lld.%03d (board %d input %d) at %c:%u+%u: %s.",
               static_cast<long long>(descriptor.time), descriptor.milliseconds, descriptor.camera.device,
               descriptor.camera.input, descriptor.position.drive, descriptor.position.page,
               descriptor.position.offset, reason.c_str());
}

// Strictly later: a frame at exactly 12.500 is not later than the position 12.500.
bool later(const dvrFrameDescriptor& descriptor, std::int64_t seconds, int milliseconds) {
    return descriptor.time > seconds || (descriptor.time == seconds && descriptor.milliseconds > milliseconds);
}

} // namespace

std::size_t dvrFrameStore::addFrames(const std::vector<dvrFrameDescriptor>& descriptors, dvrRecordSource& source) {
    // Kept so that frameOf can reread released copies; before the first call, frameOf has no
    // source.
    source_ = &source;
    // Keys held before the batch, extended as frames go in, so a key repeated within one batch is
    // taken once.
    std::unordered_set<std::int64_t> held;
    for (const Entry& entry : entries_)
        held.insert(entry.descriptor.key);
    std::size_t added = 0;
    for (const dvrFrameDescriptor& descriptor : descriptors) {
        // A refused key is not read again until dropOutside forgets it.
        if (held.count(descriptor.key) || refused_.count(descriptor.key))
            continue;
        auto frame = std::make_shared<dvrStoredFrame>();
        std::string reason;
        if (!source.frameAt(descriptor, *frame, reason)) {
            // The time is kept so that dropOutside can forget the refusal together with the
            // entries of that time.
            refused_.emplace(descriptor.key, descriptor.time);
            logSkipped(descriptor, reason);
            continue;
        }
        if (frame->keyFlagDiffers())
            logVerbose("Header and database mismatch!");
        // Serials only grow, so shown_ still names the same entry after other entries move.
        Entry entry{descriptor, std::move(frame), nextSerial_++};
        // Keeps entries_ sorted by isBefore; the insert shifts later indices, which is why nothing
        // outside stores an index.
        auto place = std::upper_bound(entries_.begin(), entries_.end(), entry, [](const Entry& a, const Entry& b) {
            return a.descriptor.isBefore(b.descriptor);
        });
        entries_.insert(place, std::move(entry));
        held.insert(descriptor.key);
        ++added;
    }
    return added;
}

void dvrFrameStore::dropOutside(std::int64_t positionSeconds) {
    auto outside = [&](std::int64_t time) {
        // Example: position 100 keeps times 70 through 130, both included.
        return time < positionSeconds - keptSeconds || time > positionSeconds + keptSeconds;
    };
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return outside(entry.descriptor.time); }),
                   entries_.end());
    std::erase_if(refused_, [&](const auto& item) { return outside(item.second); });
    // When the shown entry is gone, nothing can continue from it, so the next plan starts from a
    // key frame.
    if (shown_ && indexOfSerial(*shown_) == none)
        shown_.reset();
}

std::size_t dvrFrameStore::indexOfSerial(std::uint64_t serial) const {
    for (std::size_t index = 0; index < entries_.size(); ++index)
        if (entries_[index].serial == serial)
            return index;
    return none;
}

std::size_t dvrFrameStore::keyFrameOf(std::size_t index) const {
    // Walks from index down to 0 inclusive; the at-- > 0 test stops there, where at >= 0 on a
    // size_t never would.
    for (std::size_t at = index + 1; at-- > 0;)
        if (entries_[at].descriptor.keyFrame)
            return at;
    return none;
}

std::vector<std::size_t> dvrFrameStore::framesToShow(std::int64_t positionSeconds, int positionMilliseconds,
                                                     bool decoderFollows) {
    dropOutside(positionSeconds);
    // The first frame later than the position is the one shown.
    auto first = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return later(entry.descriptor, positionSeconds, positionMilliseconds);
    });
    if (first == entries_.end())
        return {};
    const std::size_t next = static_cast<std::size_t>(first - entries_.begin());
    // none when nothing has been shown yet or the shown entry was dropped.
    const std::size_t current = shown_ ? indexOfSerial(*shown_) : none;
    // The position still falls on the frame already shown: nothing to decode.
    if (current == next)
        return {};
    std::vector<std::size_t> plan;
    const std::size_t key = keyFrameOf(next);
    // A key frame decodes on its own.
    if (entries_[next].descriptor.keyFrame) {
        plan.push_back(next);
    } else if (key == none) {
        // Nothing decodes without its key frame; it may still arrive.
        return {};
    } else if (decoderFollows && current != none && current < next && keyFrameOf(current) == key) {
        // Continuing only works forward inside the same key-frame group. Example: key 3, shown 5,
        // next 8 decodes 6, 7, 8 instead of 3 through 8.
        for (std::size_t index = current + 1; index <= next; ++index)
            plan.push_back(index);
    } else {
        // Otherwise the whole group is decoded from its key frame: key 3, next 8 gives 3, 4, 5, 6,
        // 7, 8.
        for (std::size_t index = key; index <= next; ++index)
            plan.push_back(index);
    }
    // The entry is marked shown as soon as the plan is returned, before the caller decodes it.
    shown_ = entries_[next].serial;
    return plan;
}

const dvrStoredFrame* dvrFrameStore::frameOf(std::size_t index) {
    Entry& entry = entries_[index];
    // Without a source, a released entry yields null.
    if (!entry.frame && source_) {
        auto frame = std::make_shared<dvrStoredFrame>();
        std::string reason;
        if (!source_->frameAt(entry.descriptor, *frame, reason)) {
            logSkipped(entry.descriptor, reason);
            // The entry is neither refused nor removed, so a later call tries the read again.
            return nullptr;
        }
        entry.frame = std::move(frame);
    }
    return entry.frame.get();
}

void dvrFrameStore::releaseOlderGroups() {
    const std::size_t current = shown_ ? indexOfSerial(*shown_) : none;
    // The shown entry's own group is kept, so decoding can go on from its key frame; the entries
    // in front keep their descriptors and can be read back by frameOf.
    const std::size_t key = current == none ? none : keyFrameOf(current);
    for (std::size_t index = 0; key != none && index < key; ++index)
        entries_[index].frame.reset();
}

std::size_t dvrFrameStore::heldCopies() const {
    // Counts the entries that still hold a copy of their frame.
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& entry) { return entry.frame != nullptr; }));
}
