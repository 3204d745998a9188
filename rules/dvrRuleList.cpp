/*
 * Builds the name index of a fixed rule list once, at construction, and answers lookups by name or
 * by identity. Each lookup gives either a position or the shared rule at that position.
 */
#include "rules/dvrRuleList.h"

dvrRuleList::dvrRuleList(Rules rules, std::uint64_t generation)
    : rules_(std::move(rules)), generation_(generation) {
    positions_.reserve(rules_.size());
    // emplace does nothing for a name already present, so with duplicate names the index keeps the
    // earliest position.
    for (std::size_t position = 0; position < rules_.size(); ++position)
        positions_.emplace(rules_[position]->name(), position);
}

std::optional<std::size_t> dvrRuleList::positionOf(std::string_view name) const {
    auto found = positions_.find(name);
    if (found == positions_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::size_t> dvrRuleList::positionOfId(std::uint64_t id) const {
    // Identities are not indexed, so this is a linear scan that stops at the first match.
    for (std::size_t position = 0; position < rules_.size(); ++position)
        if (rules_[position]->id() == id)
            return position;
    return std::nullopt;
}

std::shared_ptr<const dvrRule> dvrRuleList::findByName(std::string_view name) const {
    auto position = positionOf(name);
    return position ? rules_[*position] : nullptr;
}

std::shared_ptr<const dvrRule> dvrRuleList::findById(std::uint64_t id) const {
    auto position = positionOfId(id);
    return position ? rules_[*position] : nullptr;
}
