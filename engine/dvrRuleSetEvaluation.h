#pragma once

#include "engine/dvrRuleEvaluation.h"

class dvrRuleSet;

// The refresh's way to the rule set: every rule's value from one rule list, and the action of a
// rule whose value changed.
class dvrRuleSetEvaluation : public dvrRuleEvaluation {
public:
    explicit dvrRuleSetEvaluation(dvrRuleSet& rules) : rules_(rules) {}
    std::vector<std::pair<std::uint64_t, bool>> evaluateAll() override;
    void ruleChanged(std::uint64_t rule, bool value) override;

private:
    dvrRuleSet& rules_;
};
