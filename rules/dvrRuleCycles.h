#pragma once

#include <cstddef>
#include <string>
#include <vector>

class dvrRuleList;

// Rules that name each other through "Another rule" and "Wait for another rule" nodes in a circle
// can never be evaluated; the rule set reports such a circle when a rule or node closes it.
class dvrRuleCycles {
public:
    // The names along a circle that leads from the rule at position back to it ("A", "B", "A"),
    // or nothing when the rule is on none.
    static std::vector<std::string> through(const dvrRuleList& rules, std::size_t position);
    // "A -> B -> A".
    static std::string describe(const std::vector<std::string>& names);
};
