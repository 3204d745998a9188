/*
 * Both calls cut the text to maximumTextLength and then split it at the first bar: "a|b|c" gives
 * trigger "a" and release "b|c", and "a" gives an empty release.
 */
#include "rules/dvrRuleAction.h"

#include "core/text/dvrText.h"

std::string dvrRuleAction::trigger(std::string_view text) {
    std::string usable = dvrText::cut(text, maximumTextLength);
    std::size_t bar = usable.find('|');
    return bar == std::string::npos ? usable : usable.substr(0, bar);
}

std::string dvrRuleAction::release(std::string_view text) {
    std::string usable = dvrText::cut(text, maximumTextLength);
    std::size_t bar = usable.find('|');
    return bar == std::string::npos ? std::string() : usable.substr(bar + 1);
}
