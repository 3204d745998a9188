/*
 * A mutex-guarded set of drive and page pairs; marking a pair twice keeps a single entry.
 */
#include "storage/dvrReleasedPages.h"

void dvrReleasedPages::mark(std::uint32_t drive, std::uint32_t page) {
    std::lock_guard<std::mutex> guard(lock_);
    pages_.emplace(drive, page);
}

bool dvrReleasedPages::contains(std::uint32_t drive, std::uint32_t page) const {
    std::lock_guard<std::mutex> guard(lock_);
    return pages_.count({drive, page}) > 0;
}
