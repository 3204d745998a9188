/*
 * Keeps the held seconds as a sorted vector without repeats and answers every lookup by binary
 * search. add merges a load into that vector, and the trims cut it at a bound while moving start,
 * end and settled to stay consistent with that bound. The remaining calls answer membership,
 * ranges and snapping to a neighbour.
 */
#include "playback/dvrTimeIndex.h"

#include <algorithm>

void dvrTimeIndex::clear() {
    seconds_.clear();
    start_ = end_ = settled_ = 0;
}

void dvrTimeIndex::emptyAt(std::int64_t time) {
    seconds_.clear();
    start_ = end_ = settled_ = time;
}

// Sorting and dropping repeats first lets set_union keep each second once. When either side is
// empty, or the load lies wholly after the held seconds, the load is appended instead of merged.
// Example: held {5,7} and load {9,7,9} become {7,9}; 7 is not after 7, so the union gives {5,7,9}
// and the call returns 1.
std::size_t dvrTimeIndex::add(std::vector<std::int64_t> seconds) {
    std::sort(seconds.begin(), seconds.end());
    seconds.erase(std::unique(seconds.begin(), seconds.end()), seconds.end());
    const std::size_t before = seconds_.size();
    if (seconds_.empty() || seconds.empty() || seconds.front() > seconds_.back()) {
        seconds_.insert(seconds_.end(), seconds.begin(), seconds.end());
    } else {
        std::vector<std::int64_t> merged;
        merged.reserve(seconds_.size() + seconds.size());
        std::set_union(seconds_.begin(), seconds_.end(), seconds.begin(), seconds.end(), std::back_inserter(merged));
        seconds_.swap(merged);
    }
    return seconds_.size() - before;
}

// Keeps the seconds >= time. End and settled are pulled up, so neither lies before the new start.
void dvrTimeIndex::trimBefore(std::int64_t time) {
    seconds_.erase(seconds_.begin(), std::lower_bound(seconds_.begin(), seconds_.end(), time));
    start_ = time;
    if (end_ < time)
        end_ = time;
    if (settled_ < time)
        settled_ = time;
}

// Keeps the seconds <= time. Start and settled are pulled down, so neither lies after the new end.
void dvrTimeIndex::trimAfter(std::int64_t time) {
    seconds_.erase(std::upper_bound(seconds_.begin(), seconds_.end(), time), seconds_.end());
    end_ = time;
    if (start_ > time)
        start_ = time;
    if (settled_ > time)
        settled_ = time;
}

bool dvrTimeIndex::contains(std::int64_t second) const {
    return std::binary_search(seconds_.begin(), seconds_.end(), second);
}

void dvrTimeIndex::secondsIn(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& out) const {
    auto first = std::lower_bound(seconds_.begin(), seconds_.end(), from);
    auto last = std::upper_bound(seconds_.begin(), seconds_.end(), to);
    if (first < last)
        out.insert(out.end(), first, last);
}

std::optional<std::int64_t> dvrTimeIndex::nearest(std::int64_t target, Direction direction) const {
    auto atOrAfter = std::lower_bound(seconds_.begin(), seconds_.end(), target);
    std::optional<std::int64_t> later, earlier;
    if (atOrAfter != seconds_.end())
        later = *atOrAfter;
    // An exact hit counts as both the earlier and the later neighbour.
    if (atOrAfter != seconds_.end() && *atOrAfter == target)
        earlier = target;
    else if (atOrAfter != seconds_.begin())
        earlier = *(atOrAfter - 1);
    switch (direction) {
    case Direction::forward:
        return later;
    case Direction::backward:
        return earlier;
    case Direction::none:
        break;
    }
    // With no direction the nearer side wins, and a missing side gives the other. Example: target
    // 10 between 8 and 12 gives 8, since 2 <= 2; between 9 and 12 it gives 9.
    if (!earlier)
        return later;
    if (!later)
        return earlier;
    // Equally near: the earlier one.
    return target - *earlier <= *later - target ? earlier : later;
}
