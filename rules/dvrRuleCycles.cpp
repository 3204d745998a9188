/*
 * Finds a circle of rule references through one rule with an iterative depth-first search, and
 * joins the names found into one arrow-separated line. Each stack entry holds a rule's position
 * and the index of its next node, so the stack is always the current path from the start.
 */
#include "rules/dvrRuleCycles.h"

#include "rules/dvrRuleList.h"

std::vector<std::string> dvrRuleCycles::through(const dvrRuleList& rules, std::size_t position) {
    if (position >= rules.count())
        return {};
    // Depth-first over the references, without recursion: a stack of (rule, next node to follow).
    std::vector<bool> visited(rules.count(), false);
    std::vector<std::pair<std::size_t, std::size_t>> path{{position, 0}};
    visited[position] = true;
    while (!path.empty()) {
        // The binding is used only before any push onto path, so growing the vector never leaves
        // it dangling.
        auto& [current, nextNode] = path.back();
        const auto& nodes = rules.at(current).nodes();
        if (nextNode >= nodes.size()) {
            path.pop_back();
            continue;
        }
        const dvrRuleNode& node = *nodes[nextNode++];
        if (!node.refersToRule())
            continue;
        // Names that match no rule are skipped; the evaluator warns about them.
        auto target = rules.positionOf(node.text());
        if (!target)
            continue;
        // A reference back to the start closes the circle: the names on the path, then the start's
        // name again, such as A, B, A.
        if (*target == position) {
            std::vector<std::string> names;
            for (const auto& step : path)
                names.push_back(rules.at(step.first).name());
            names.push_back(rules.at(position).name());
            return names;
        }
        // A rule is entered at most once, so a circle that avoids the start, or a second route to
        // a rule, cannot make the search loop.
        if (!visited[*target]) {
            visited[*target] = true;
            path.emplace_back(*target, 0);
        }
    }
    return {};
}

std::string dvrRuleCycles::describe(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : " -> ") + name;
    return text;
}
