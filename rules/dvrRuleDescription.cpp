/*
 * Builds the editor's texts for rules and nodes. describe joins each node's phrase with a word
 * taken from the next node's combiner, and wraps an action-ended rule as "if …, then …". caption
 * gives the label for one node row. Every fixed text goes through translation or the format
 * catalogue, and names and numbers are filled in through format directives.
 */
#include "rules/dvrRuleDescription.h"

#include "core/language/dvrCatalogueFormat.h"
#include "core/language/dvrTranslation.h"
#include "rules/dvrRule.h"

namespace {

// Marks a video-loss node that watches a whole board, named after the prefix, rather than one
// camera; such a caption needs no camera check.
constexpr std::string_view anyInputPrefix = "\\any:";

// Returns null for an unknown combiner, so no joining word is written. The "or" combiner is shown
// as "and/or" and exclusive-or as "or", which matches how the evaluator combines them.
const char* combinerWord(int combiner) {
    switch (combiner) {
    case dvrRuleNode::andCombiner:
        return " and ";
    case dvrRuleNode::orCombiner:
        return " and/or ";
    case dvrRuleNode::exclusiveOrCombiner:
        return " or ";
    default:
        return nullptr;
    }
}

} // namespace

std::string dvrRuleDescription::describe(const dvrRule& rule, const CameraExists& cameraExists) {
    const auto& nodes = rule.nodes();
    const bool hasAction = rule.hasAction();
    // The last condition is the last node that is not an action.
    std::size_t conditions = nodes.size();
    // Trailing actions are dropped. For condition, condition, action, conditions is 2, so only
    // node 0 is followed by a word, taken from node 1.
    while (conditions > 0 && nodes[conditions - 1]->isAction())
        --conditions;

    std::string text;
    if (hasAction)
        text += dvrTranslation::translate("if") + " ";
    for (std::size_t index = 0; index < nodes.size(); ++index) {
        if (hasAction && index + 1 == nodes.size())
            text += dvrTranslation::translate(", then ");
        text += phrase(*nodes[index], cameraExists);
        // The word comes from the following node because a node's combiner joins it to what comes
        // before it.
        if (index + 1 < conditions)
            if (const char* word = combinerWord(nodes[index + 1]->combiner()))
                text += dvrTranslation::translate(word);
    }
    return text;
}

std::string dvrRuleDescription::phrase(const dvrRuleNode& node, const CameraExists& cameraExists) {
    const char* text = node.text().c_str();
    switch (node.kind()) {
    case dvrRuleNode::schedule:
        return dvrTranslation::translate("(schedule)");
    case dvrRuleNode::digitalInput:
        // Parameter 1 is the input number counted from 0, and the sentence shows it from 1, so 0
        // reads as input 1. The caption shows the raw number.
        return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("digital input %d in %s is %s"),
                                           node.parameter1() + 1, text,
                                           dvrTranslation::translate("true").c_str());
    case dvrRuleNode::anotherRule:
        return dvrCatalogueFormat::compose(
            dvrCatalogueFormat::lookUp("rule '%s' is %s"), text,
            dvrTranslation::translate(node.parameter1() != 0 ? "true" : "false").c_str());
    case dvrRuleNode::videoLoss: {
        std::string lost = dvrCatalogueFormat::compose(
            dvrCatalogueFormat::lookUp("video signal on camera %s is lost"), text);
        // Without a callback, every video-loss sentence gets the "!!!" prefix.
        if (cameraExists && cameraExists(node.text()))
            return lost;
        return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("!!! %s"), lost.c_str());
    }
    case dvrRuleNode::motion:
        return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("camera %s has motion"), text);
    case dvrRuleNode::action:
        return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("execute command `%s'"), text);
    default:
        return std::string();
    }
}

std::string dvrRuleDescription::caption(const dvrRuleNode& node, const CameraExists& cameraExists) {
    const char* text = node.text().c_str();
    // Serves both rule-reference kinds: a nonzero parameter 1 is the value the named rule is
    // expected to have.
    const char* truth = node.parameter1() != 0 ? "True" : "False";
    switch (node.kind()) {
    case dvrRuleNode::schedule:
        return dvrTranslation::translate("Calendar");
    case dvrRuleNode::digitalInput:
        // Gives the board name and the raw input number, then the hold time from parameter 2 on a
        // second line.
        return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("Digital input %s:%d\n%d seconds"),
                                           text, node.parameter1(), node.parameter2());
    case dvrRuleNode::anotherRule:
        return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("Rule %s is %s\n%d seconds"), text,
                                           dvrTranslation::translate(truth).c_str(), node.parameter2());
    case dvrRuleNode::videoLoss: {
        std::string caption = dvrCatalogueFormat::compose(
            dvrCatalogueFormat::lookUp("Video signal on camera %s is lost"), text);
        // Only the leading characters are compared, so a text shorter than the prefix simply does
        // not match.
        bool anyInput = std::string_view(node.text()).substr(0, anyInputPrefix.size()) == anyInputPrefix;
        // A missing callback counts as a camera that does not exist, so the warning line is added.
        if (!anyInput && !(cameraExists && cameraExists(node.text())))
            caption += dvrCatalogueFormat::compose(
                dvrCatalogueFormat::lookUp("\nWarning: Camera %s doesn't exist!"), text);
        return caption;
    }
    case dvrRuleNode::waitForRule:
        // Parameter 2 is how long the named rule must keep the expected value before the node
        // becomes true.
        return dvrCatalogueFormat::compose(
            dvrCatalogueFormat::lookUp("Wait until rule %s has been %s\nfor %d seconds"), text,
            dvrTranslation::translate(truth).c_str(), node.parameter2());
    case dvrRuleNode::motion:
        return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("Motion in camera %s: %d seconds"),
                                           text, node.parameter2());
    case dvrRuleNode::action:
        return dvrCatalogueFormat::compose(dvrCatalogueFormat::lookUp("Action: %s"), text);
    // An unknown kind gives an empty caption, as it gives an empty phrase.
    default:
        return std::string();
    }
}
