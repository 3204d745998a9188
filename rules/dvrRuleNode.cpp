/*
 * Creates condition and action nodes, each with a fresh identity and its own shared hold state. It
 * also makes combiner variants that keep both, and names a node's kind in the user's language
 * through dvrTranslation.
 */
#include "rules/dvrRuleNode.h"

#include "core/language/dvrTranslation.h"
#include "rules/dvrRuleIdentity.h"

dvrRuleNode::dvrRuleNode(int kind, int combiner, int parameter1, int parameter2, std::string text)
    : kind_(kind), combiner_(combiner), parameter1_(parameter1), parameter2_(parameter2),
      text_(std::move(text)), id_(dvrRuleIdentity::next()), state_(std::make_shared<State>()) {}

dvrRuleNode dvrRuleNode::withCombiner(int combiner) const {
    // The copy shares state_ with this node through the shared pointer and keeps id_, so hold
    // times carry over to the node with the new combiner.
    dvrRuleNode copy = *this;
    copy.combiner_ = combiner;
    return copy;
}

std::string dvrRuleNode::title() const {
    // Any kind outside the enumerated ones, such as 0 or 10, falls through to "(undefined)".
    switch (kind_) {
    case schedule:
        return dvrTranslation::translate("Schedule");
    case digitalInput:
        return dvrTranslation::translate("Digital input");
    case anotherRule:
        return dvrTranslation::translate("Another rule");
    case videoLoss:
        return dvrTranslation::translate("Loss of video signal");
    case waitForRule:
        return dvrTranslation::translate("Wait for another rule");
    case motion:
        return dvrTranslation::translate("Motion");
    case action:
        return dvrTranslation::translate("Action");
    case error:
        return dvrTranslation::translate("Error!");
    default:
        return dvrTranslation::translate("(undefined)");
    }
}
