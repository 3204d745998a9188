#pragma once

#include <cstdint>
#include <vector>

class dvrRule;
class dvrRuleEnvironment;
class dvrRuleList;
class dvrRuleNode;
class dvrRuleWarnings;

// Evaluates rules of one rule list for one caller and one moment: the clocks are read once, and a
// rule that several others name is evaluated once. Lives on the caller's stack, never shared.
class dvrRuleEvaluator {
public:
    // Where an action node met as a condition sends its command: the refresh runs it at once on
    // the main thread, a capture thread hands it to the main thread's queue.
    enum class Commands { runAtOnce, postToQueue };
    // How deep the evaluation of rule and node references may go.
    static constexpr int budget = 256;

    dvrRuleEvaluator(const dvrRuleList& rules, dvrRuleEnvironment& environment, dvrRuleWarnings& warnings,
                     Commands commands);

    // The value of the rule at that position. A rule whose evaluation runs out of budget, or
    // meets itself again through the rules it names, is false.
    bool evaluate(std::size_t position);

private:
    enum Mark : std::uint8_t { unknown, inProgress, knownFalse, knownTrue };

    bool evaluateRule(std::size_t position, int budget);
    bool evaluateNode(const dvrRuleNode& node, int budget);
    // Whether the rule a reference node names has the value the node expects; false without it.
    bool namedRuleMatches(const dvrRuleNode& node, int budget);
    bool holdRuns(const dvrRuleNode& node);
    bool noteCondition(const dvrRuleNode& node, bool condition);
    bool videoLost(const dvrRuleNode& node) const;
    std::int64_t now();
    int weekPosition();

    const dvrRuleList& rules_;
    dvrRuleEnvironment& environment_;
    dvrRuleWarnings& warnings_;
    const Commands commands_;
    std::vector<Mark> marks_;
    int aborts_ = 0;
    bool haveNow_ = false;
    std::int64_t now_ = 0;
    int weekPosition_ = -1;
};
