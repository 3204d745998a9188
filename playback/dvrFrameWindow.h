#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "playback/dvrFrameDescriptor.h"

// The frame descriptors of the seconds [start, end) around the play position, in time order.
// Start and end 0 mean nothing is loaded. Not locked: the view holds its frame lock around it.
class dvrFrameWindow {
public:
    std::int64_t start() const { return start_; }
    std::int64_t end() const { return end_; }
    bool isUnset() const { return start_ == 0 && end_ == 0; }
    bool empty() const { return frames_.empty(); }
    std::size_t size() const { return frames_.size(); }
    const std::deque<dvrFrameDescriptor>& frames() const { return frames_; }

    void clear();
    // No frames; start and end at time.
    void emptyAt(std::int64_t time);
    void setStart(std::int64_t time) { start_ = time; }
    void setEnd(std::int64_t time) { end_ = time; }
    // Frames before this time are taken as complete; a load forward asks again from here.
    std::int64_t settled() const { return settled_; }
    void setSettled(std::int64_t time) { settled_ = time; }

    // Frames of [from, end) already held are not taken twice (by row key); the rest go in at
    // their place in time order. Returns the frames taken.
    std::size_t addAfter(std::vector<dvrFrameDescriptor> frames, std::int64_t from);
    // Frames before start, put in front.
    std::size_t addBefore(std::vector<dvrFrameDescriptor> frames);

    // Drops frames before time; start becomes time (and end too when time lies beyond it).
    void trimBefore(std::int64_t time);
    // Drops frames at or after time; end becomes time (and start too when time lies before it).
    void trimAfter(std::int64_t time);

private:
    static void sortByTime(std::vector<dvrFrameDescriptor>& frames);

    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::int64_t settled_ = 0;
    std::deque<dvrFrameDescriptor> frames_;
};
