#pragma once

#include <cstdint>

// Process-wide unique numbers for rules and nodes, given at creation; the editor and the refresh
// know a rule by its number, which a rename or a move does not change.
class dvrRuleIdentity {
public:
    // Never 0.
    static std::uint64_t next();
};
