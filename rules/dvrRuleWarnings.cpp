/*
 * Keeps a per-generation set of warned keys under a lock; a new generation empties it.
 */
#include "rules/dvrRuleWarnings.h"

bool dvrRuleWarnings::isFirst(std::uint64_t generation, std::uint64_t key) {
    std::lock_guard<std::mutex> guard(lock_);
    if (generation != generation_) {
        generation_ = generation;
        warned_.clear();
    }
    return warned_.insert(key).second;
}
