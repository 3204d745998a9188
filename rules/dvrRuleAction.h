#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text of an action node: a trigger command, optionally followed by '|' and a release
// command; the first bar separates them, so a release part may hold bars of its own.
class dvrRuleAction {
public:
    // Longer action texts are cut, on a character boundary.
    static constexpr std::size_t maximumTextLength = 2047;

    // The command to run when the rule becomes true: the part before the first bar, or the whole.
    static std::string trigger(std::string_view text);
    // The command to run when the rule becomes false: the part after the first bar; empty when
    // there is none, and an empty command is never run.
    static std::string release(std::string_view text);
};
