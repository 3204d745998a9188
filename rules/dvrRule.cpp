/*
 * Keeps a rule's node list, edits it by position or by node identity, and writes it out as console
 * command lines. Nodes are shared and const, so a change such as a new combiner swaps in a fresh
 * node rather than altering one that another copy of the rule still holds.
 */
#include "rules/dvrRule.h"

#include <algorithm>

#include "core/text/dvrText.h"
#include "rules/dvrRuleIdentity.h"

dvrRule::dvrRule(std::string name) : name_(std::move(name)), id_(dvrRuleIdentity::next()) {}

void dvrRule::appendNode(Node node) {
    nodes_.push_back(std::move(node));
}

// A position equal to the size appends.
bool dvrRule::insertNode(std::size_t position, Node node) {
    if (position > nodes_.size())
        return false;
    nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(position), std::move(node));
    return true;
}

// Unlike insertNode, a position equal to the size is out of range here.
bool dvrRule::removeNode(std::size_t position) {
    if (position >= nodes_.size())
        return false;
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
}

// A linear search that returns the first node with that identity; the pointer stays valid only
// while the rule keeps that node.
const dvrRuleNode* dvrRule::findNode(std::uint64_t nodeId) const {
    auto found =
        std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& node) { return node->id() == nodeId; });
    return found == nodes_.end() ? nullptr : found->get();
}

bool dvrRule::setCombiner(std::uint64_t nodeId, int combiner) {
    for (Node& node : nodes_) {
        if (node->id() == nodeId) {
            // Replacing the pointer leaves copies of the rule that share the old node unchanged.
            node = std::make_shared<const dvrRuleNode>(node->withCombiner(combiner));
            return true;
        }
    }
    return false;
}

bool dvrRule::hasAction() const {
    return std::any_of(nodes_.begin(), nodes_.end(), [](const Node& node) { return node->isAction(); });
}

const dvrRuleNode* dvrRule::firingAction() const {
    // A rule holding only one action node has no firing action, although hasAction is true for it.
    if (nodes_.size() < 2 || !nodes_.back()->isAction())
        return nullptr;
    return nodes_.back().get();
}

std::string dvrRule::commandLines() const {
    // A name or text can never become a second line of the script.
    const std::string name = dvrText::singleLine(name_);
    std::string lines = "AddRule " + name + "\n";
    for (const Node& node : nodes_) {
        // Example: in rule R, a node of kind 3, combiner 1, parameters 0 and 5 and text x gives
        // "AddRuleNode R 3 1 0 5 x".
        lines += "AddRuleNode " + name + " " + std::to_string(node->kind()) + " " +
                 std::to_string(node->combiner()) + " " + std::to_string(node->parameter1()) + " " +
                 std::to_string(node->parameter2()) + " " + dvrText::singleLine(node->text()) + "\n";
    }
    return lines;
}
