#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// The recorded seconds of [start, end], each once, ascending: what the timeline and the
// calendar draw and what seeking snaps to. Start and end 0 mean nothing is loaded. Not locked:
// the view holds its index lock around it.
class dvrTimeIndex {
public:
    std::int64_t start() const { return start_; }
    std::int64_t end() const { return end_; }
    // Nothing loaded yet (no start or no end).
    bool isEmpty() const { return start_ == 0 || end_ == 0; }
    const std::vector<std::int64_t>& seconds() const { return seconds_; }

    void clear();
    void emptyAt(std::int64_t time);
    void setStart(std::int64_t time) { start_ = time; }
    void setEnd(std::int64_t time) { end_ = time; }
    // Seconds before this time are taken as complete; a load forward asks again from here.
    std::int64_t settled() const { return settled_; }
    void setSettled(std::int64_t time) { settled_ = time; }

    // Takes the seconds of a load (any order, repeats allowed); only those not held yet count.
    // Returns how many were new.
    std::size_t add(std::vector<std::int64_t> seconds);

    void trimBefore(std::int64_t time);
    void trimAfter(std::int64_t time);

    bool contains(std::int64_t second) const;
    // Seconds t with from <= t <= to, appended to out.
    void secondsIn(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& out) const;

    enum class Direction { none, forward, backward };
    // The held second nearest to target: forward only t >= target, backward only t <= target;
    // without a direction the nearer neighbour, the earlier one when both are equally near.
    std::optional<std::int64_t> nearest(std::int64_t target, Direction direction) const;

private:
    std::int64_t start_ = 0;
    std::int64_t end_ = 0;
    std::int64_t settled_ = 0;
    std::vector<std::int64_t> seconds_;
};
