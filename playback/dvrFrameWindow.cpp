/*
 * Keeps frame descriptors in time order in a deque over a range of seconds, with start, end and
 * settled bounds. The add calls merge sorted batches into it, and the trim calls cut it down and
 * pull the bounds along.
 */
#include "playback/dvrFrameWindow.h"

#include <algorithm>
#include <unordered_set>

void dvrFrameWindow::clear() {
    frames_.clear();
    // Zero start and end is exactly what isUnset tests.
    start_ = end_ = settled_ = 0;
}

void dvrFrameWindow::emptyAt(std::int64_t time) {
    frames_.clear();
    start_ = end_ = settled_ = time;
}

void dvrFrameWindow::sortByTime(std::vector<dvrFrameDescriptor>& frames) {
    // Rows come in storage order, which is time order for each camera but not quite across them.
    std::stable_sort(frames.begin(), frames.end(),
                     [](const dvrFrameDescriptor& a, const dvrFrameDescriptor& b) { return a.isBefore(b); });
}

std::size_t dvrFrameWindow::addAfter(std::vector<dvrFrameDescriptor> frames, std::int64_t from) {
    sortByTime(frames);
    std::unordered_set<std::int64_t> held;
    // Only the tail at or after from is checked for held keys, walking back until times drop below
    // from; held frames before from are not compared.
    for (auto it = frames_.rbegin(); it != frames_.rend() && it->time >= from; ++it)
        held.insert(it->key);
    std::size_t taken = 0;
    for (dvrFrameDescriptor& frame : frames) {
        if (held.count(frame.key))
            continue;
        // Usually the newest frame: the search from the back ends at once.
        auto place = frames_.end();
        // Steps back past every held frame the new one comes before, so a frame of the same time
        // with a larger key stays behind the new one.
        while (place != frames_.begin() && frame.isBefore(*(place - 1)))
            --place;
        frames_.insert(place, std::move(frame));
        ++taken;
    }
    return taken;
}

std::size_t dvrFrameWindow::addBefore(std::vector<dvrFrameDescriptor> frames) {
    sortByTime(frames);
    // Pushing the sorted batch to the front, last frame first, keeps it in order ahead of the held
    // frames; it is not checked against them for order or duplicates.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it)
        frames_.push_front(std::move(*it));
    return frames.size();
}

void dvrFrameWindow::trimBefore(std::int64_t time) {
    while (!frames_.empty() && frames_.front().time < time)
        frames_.pop_front();
    // Example: window [100, 160) trimmed before 170 becomes the empty [170, 170), with settled
    // raised to 170.
    start_ = time;
    if (end_ < time)
        end_ = time;
    if (settled_ < time)
        settled_ = time;
}

void dvrFrameWindow::trimAfter(std::int64_t time) {
    // At or after, because end is exclusive.
    while (!frames_.empty() && frames_.back().time >= time)
        frames_.pop_back();
    end_ = time;
    if (start_ > time)
        start_ = time;
    if (settled_ > time)
        settled_ = time;
}
