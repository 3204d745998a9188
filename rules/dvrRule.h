#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rules/dvrRuleNode.h"

// A named rule: an ordered list of condition nodes, optionally ended by an action node. Rules that
// evaluating threads can see are never changed; the rule set edits a copy and publishes it.
class dvrRule {
public:
    using Node = std::shared_ptr<const dvrRuleNode>;

    // A new rule with a new identity and no nodes.
    explicit dvrRule(std::string name);

    const std::string& name() const { return name_; }
    std::uint64_t id() const { return id_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    std::size_t nodeCount() const { return nodes_.size(); }

    void rename(std::string name) { name_ = std::move(name); }
    void appendNode(Node node);
    // False when position is beyond the end.
    bool insertNode(std::size_t position, Node node);
    bool removeNode(std::size_t position);
    const dvrRuleNode* findNode(std::uint64_t nodeId) const;
    // False when no node has that identity.
    bool setCombiner(std::uint64_t nodeId, int combiner);

    bool hasAction() const;
    // The action that fires when the value changes: the last node, when it is an action and comes
    // after at least one other node; null otherwise.
    const dvrRuleNode* firingAction() const;

    // "AddRule" and one "AddRuleNode" line per node, which recreate the rule when run.
    std::string commandLines() const;

private:
    std::string name_;
    std::uint64_t id_;
    std::vector<Node> nodes_;
};
