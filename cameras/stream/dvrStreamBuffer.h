#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The compressed frames a stream camera received since the key frame of the current group, kept
// until the capture thread hands them to the recording storage. Each entry keeps its own key
// flag, time, size, codec and motion bitmap. Nothing is kept before the first key frame, so what
// is handed over always starts where a decoder can start.
//
// A key frame begins a new group: the entries of the old one go, unless the old group was being
// handed over (its rest follows at the next hand-over) or a full storage queue refused some; the
// handed entries go in any case. So a camera that is not recording keeps just the current group,
// from its key frame, ready for the moment recording begins. When a frame does not fit, the handed
// entries make room first; when it still does not fit, the rest of the group is given up and
// keeping resumes at the next key frame.
//
// Not locked: the owning camera holds its stream lock around every call.
class dvrStreamBuffer {
public:
    static constexpr std::size_t defaultCapacity = 2u * 1024u * 1024u;
    static constexpr std::size_t motionBitmapSize = 198;

    struct Entry {
        std::int64_t seconds = 0;
        int milliseconds = 0;
        std::size_t position = 0; // in the buffer; set by add
        std::size_t size = 0;
        bool keyFrame = false;
        int width = 0;
        int height = 0;
        std::uint32_t code = 0; // four-letter codec code, first letter in the lowest byte
        std::array<std::uint8_t, motionBitmapSize> motion{};
    };

    enum class AddResult {
        kept,
        beforeKeyFrame, // no key frame yet, or the group was given up: not kept
        groupGivenUp,   // this frame did not fit: not kept, nor the rest of its group
        tooLarge,       // larger than the whole buffer
    };

    // Hands one entry with its bytes over; false when the storage refuses it (queue full).
    using Handler = std::function<bool(const Entry&, const std::uint8_t*)>;

    explicit dvrStreamBuffer(std::size_t capacity = defaultCapacity);

    AddResult add(const Entry& entry, const std::uint8_t* data);
    // Hands the entries not yet handed, in order, until the handler refuses one; the refused one
    // and those after it wait for the next call. The number handed.
    int handOver(const Handler& handler);
    bool hasUnhanded() const { return handed_ < entries_.size(); }
    // The last hand-over stopped at a refusal and entries still wait.
    bool isWaitingForStorage() const { return refusedPending_ && hasUnhanded(); }
    // Forgets everything, as after a reconnect.
    void clear();

    std::size_t capacity() const { return bytes_.size(); }
    std::size_t fill() const { return fill_; }
    std::size_t entryCount() const { return entries_.size(); }
    std::size_t unhandedCount() const { return entries_.size() - handed_; }

private:
    void dropHanded();

    std::vector<std::uint8_t> bytes_;
    std::size_t fill_ = 0;
    std::vector<Entry> entries_;
    std::size_t handed_ = 0;      // entries before this index were handed over
    bool groupOpen_ = false;      // a key frame started what is kept
    bool groupHanded_ = false;    // entries of the current group were handed over
    bool refusedPending_ = false; // the last hand-over stopped at a refusal
};
