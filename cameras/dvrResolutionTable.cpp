/*
 * Keeps a mutex-guarded list of width and height pairs, each side within 1..maximumSide and at
 * most maximumEntries of them; duplicate pairs are accepted.
 */
#include "cameras/dvrResolutionTable.h"

bool dvrResolutionTable::add(int width, int height) {
    if (width < 1 || width > maximumSide || height < 1 || height > maximumSide)
        return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (static_cast<int>(sizes_.size()) >= maximumEntries)
        return false;
    sizes_.push_back({width, height});
    return true;
}

int dvrResolutionTable::count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(sizes_.size());
}

// Returns a copy taken under the lock, or nothing for an index outside 0..count() - 1.
std::optional<dvrResolutionTable::Size> dvrResolutionTable::at(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= static_cast<int>(sizes_.size()))
        return std::nullopt;
    return sizes_[index];
}
