#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_set>

// Remembers which rule or node has already been warned about, so a fault that every evaluation
// meets (fifty times a second on the refresh alone) is logged once until the rules change.
class dvrRuleWarnings {
public:
    // True the first time it is asked for key under this generation of the rule list.
    bool isFirst(std::uint64_t generation, std::uint64_t key);

private:
    std::mutex lock_;
    std::uint64_t generation_ = 0;
    std::unordered_set<std::uint64_t> warned_;
};
