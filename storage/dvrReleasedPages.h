#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

// The page files the writer has released since the start (their rows deleted, their records about
// to be overwritten). Indexing in the background leaves them alone: the writer owns them now.
class dvrReleasedPages {
public:
    void mark(std::uint32_t drive, std::uint32_t page);
    bool contains(std::uint32_t drive, std::uint32_t page) const;

private:
    mutable std::mutex lock_;
    std::set<std::pair<std::uint32_t, std::uint32_t>> pages_;
};
