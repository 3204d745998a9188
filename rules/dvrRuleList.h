#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/dvrRule.h"

// One published state of the rule set: the rules in order with an index by name. It never
// changes; an edit publishes a new list, and a thread that evaluates keeps the list it started
// with until it is done.
class dvrRuleList {
public:
    using Rules = std::vector<std::shared_ptr<const dvrRule>>;

    dvrRuleList() = default;
    // generation tells lists apart: every edit gives a new one.
    dvrRuleList(Rules rules, std::uint64_t generation);

    const Rules& rules() const { return rules_; }
    std::size_t count() const { return rules_.size(); }
    const dvrRule& at(std::size_t position) const { return *rules_[position]; }
    std::uint64_t generation() const { return generation_; }

    // Names are matched exactly, case included; with two rules of one name the first counts.
    std::optional<std::size_t> positionOf(std::string_view name) const;
    std::optional<std::size_t> positionOfId(std::uint64_t id) const;
    std::shared_ptr<const dvrRule> findByName(std::string_view name) const;
    std::shared_ptr<const dvrRule> findById(std::uint64_t id) const;

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };

    Rules rules_;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> positions_;
    std::uint64_t generation_ = 0;
};
