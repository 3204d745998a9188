#include "engine/dvrRuleSetEvaluation.h"

#include "rules/dvrRuleSet.h"

std::vector<std::pair<std::uint64_t, bool>> dvrRuleSetEvaluation::evaluateAll() {
    return rules_.evaluateAll();
}

void dvrRuleSetEvaluation::ruleChanged(std::uint64_t rule, bool value) {
    rules_.fire(rule, value);
}
