#include "rules/dvrRuleEvaluator.h"

#include "cameras/dvrCamera.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"
#include "devices/dvrBoard.h"
#include "rules/dvrRuleAction.h"
#include "rules/dvrRuleEnvironment.h"
#include "rules/dvrRuleList.h"
#include "rules/dvrRuleWarnings.h"

namespace {

constexpr std::string_view anyInputPrefix = "\\any:";

std::string printable(std::string_view text) {
    return dvrText::singleLine(dvrText::cut(text, 256));
}

} // namespace

dvrRuleEvaluator::dvrRuleEvaluator(const dvrRuleList& rules, dvrRuleEnvironment& environment,
                                   dvrRuleWarnings& warnings, Commands commands)
    : rules_(rules), environment_(environment), warnings_(warnings), commands_(commands),
      marks_(rules.count(), unknown) {}

bool dvrRuleEvaluator::evaluate(std::size_t position) {
    if (position >= rules_.count())
        return false;
    int abortsBefore = aborts_;
    bool value = evaluateRule(position, budget);
    // A value that rests on a cut-off recursion means nothing: the rule is false this time.
    return aborts_ == abortsBefore && value;
}

bool dvrRuleEvaluator::evaluateRule(std::size_t position, int budget) {
    const dvrRule& rule = rules_.at(position);
    if (budget <= 0 || marks_[position] == inProgress) {
        ++aborts_;
        if (warnings_.isFirst(rules_.generation(), rule.id()))
            logWarning("Warning! Infinite rule recursion (for %s) aborted!\n",
                       printable(rule.name()).c_str());
        return false;
    }
    if (marks_[position] != unknown)
        return marks_[position] == knownTrue;

    marks_[position] = inProgress;
    int abortsBefore = aborts_;
    const auto& nodes = rule.nodes();
    bool result = false;
    if (!nodes.empty()) {
        result = evaluateNode(*nodes[0], budget - 1);
        for (std::size_t index = 1; index < nodes.size(); ++index) {
            const dvrRuleNode& node = *nodes[index];
            // Actions are not conditions: the conditions end at the first one.
            if (node.isAction())
                break;
            bool value = evaluateNode(node, budget - 1);
            switch (node.combiner()) {
            case dvrRuleNode::andCombiner:
                result = result && value;
                break;
            case dvrRuleNode::orCombiner:
                result = result || value;
                break;
            case dvrRuleNode::exclusiveOrCombiner:
                result = result != value;
                break;
            default:
                break;
            }
        }
    }
    // Only a value that did not meet a cut-off recursion is kept for the other rules that name it.
    marks_[position] = aborts_ != abortsBefore ? unknown : (result ? knownTrue : knownFalse);
    return result;
}

bool dvrRuleEvaluator::evaluateNode(const dvrRuleNode& node, int budget) {
    if (budget <= 0) {
        ++aborts_;
        if (warnings_.isFirst(rules_.generation(), node.id()))
            logWarning("Warning! Infinite rule recursion (for rule %s) aborted!\n",
                       printable(node.text()).c_str());
        return false;
    }
    switch (node.kind()) {
    case dvrRuleNode::schedule: {
        int position = weekPosition();
        return position >= 0 && static_cast<std::size_t>(position) < node.text().size() &&
               node.text()[static_cast<std::size_t>(position)] == 'A';
    }
    case dvrRuleNode::digitalInput: {
        if (holdRuns(node))
            return true;
        dvrBoard* board = environment_.boardNamed(node.text());
        return noteCondition(node, board && board->getDigitalInput(node.parameter1()) != 0);
    }
    case dvrRuleNode::anotherRule: {
        if (holdRuns(node))
            return true;
        return noteCondition(node, namedRuleMatches(node, budget));
    }
    case dvrRuleNode::videoLoss:
        if (holdRuns(node))
            return true;
        return noteCondition(node, videoLost(node));
    case dvrRuleNode::motion: {
        if (holdRuns(node))
            return true;
        dvrCamera* camera = environment_.cameraNamed(node.text());
        return noteCondition(node, camera && camera->isMotionRecording());
    }
    case dvrRuleNode::waitForRule: {
        bool matched = namedRuleMatches(node, budget);
        std::atomic<std::int64_t>& since = node.state().matchedSince;
        if (!matched) {
            since.store(dvrRuleNode::never);
            return false;
        }
        // The first evaluation to see the match starts the wait; one atomic value, so a second
        // thread either starts it or reads the start, never half of it.
        std::int64_t start = dvrRuleNode::never;
        if (since.compare_exchange_strong(start, now()))
            start = now();
        return now() >= start + static_cast<std::int64_t>(node.parameter2()) * 1000;
    }
    case dvrRuleNode::action: {
        // Only met when an action is the rule's first node. A capture thread must not run a
        // command that may stop its own camera: the main thread's queue runs it.
        std::string command = dvrRuleAction::trigger(node.text());
        if (!command.empty()) {
            if (commands_ == Commands::postToQueue)
                environment_.postCommand(command);
            else
                environment_.runCommand(command);
        }
        return true;
    }
    default:
        return false;
    }
}

bool dvrRuleEvaluator::namedRuleMatches(const dvrRuleNode& node, int budget) {
    auto position = rules_.positionOf(node.text());
    if (!position) {
        if (warnings_.isFirst(rules_.generation(), node.id()))
            logWarning("[RULE] Erroneous rule %s!\n", printable(node.text()).c_str());
        return false;
    }
    return evaluateRule(*position, budget - 1) == (node.parameter1() != 0);
}

// Hold kinds stay true for parameter 2 seconds after the condition was last found true, without
// looking at the condition meanwhile.
bool dvrRuleEvaluator::holdRuns(const dvrRuleNode& node) {
    std::int64_t last = node.state().lastTrue.load();
    std::int64_t hold = static_cast<std::int64_t>(node.parameter2()) * 1000;
    return last != dvrRuleNode::never && last + hold > now();
}

bool dvrRuleEvaluator::noteCondition(const dvrRuleNode& node, bool condition) {
    node.state().lastTrue.store(condition ? now() : dvrRuleNode::never);
    return condition;
}

bool dvrRuleEvaluator::videoLost(const dvrRuleNode& node) const {
    std::string_view text = node.text();
    if (text.starts_with(anyInputPrefix)) {
        dvrBoard* board = environment_.boardNamed(text.substr(anyInputPrefix.size()));
        return board && !board->hasSignal(-1);
    }
    dvrCamera* camera = environment_.cameraNamed(text);
    if (!camera)
        return false;
    dvrBoard* board = camera->getBoard();
    int input = camera->getInput();
    // A camera without an input (none free, or its board going away) has no signal to lose; the
    // board would read input -1 as every input in use.
    return board && input >= 0 && !board->hasSignal(input);
}

std::int64_t dvrRuleEvaluator::now() {
    if (!haveNow_) {
        now_ = environment_.monotonicMilliseconds();
        haveNow_ = true;
    }
    return now_;
}

int dvrRuleEvaluator::weekPosition() {
    if (weekPosition_ < 0)
        weekPosition_ = environment_.weekSchedulePosition();
    return weekPosition_;
}
