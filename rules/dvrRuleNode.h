#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

// One step of a rule: a condition on a schedule, a board, a camera or another rule, or the action
// at its end. A node never changes once made: an edit makes a new node with the same identity and
// the same hold state, so a thread that still evaluates an older rule list meets only whole nodes,
// and hold times survive edits of the rule around them.
class dvrRuleNode {
public:
    enum Kind {
        schedule = 4,
        digitalInput = 5,
        anotherRule = 6,
        videoLoss = 7,
        waitForRule = 8,
        motion = 9,
        action = 30,
        error = 42,
    };
    // How a node joins the result of the nodes before it.
    enum Combiner { andCombiner = 0, orCombiner = 1, exclusiveOrCombiner = 2 };

    // A time on the monotonic clock that is never reached: "not true yet".
    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::min();

    // What evaluations of the node remember, in milliseconds of the monotonic clock; each value is
    // one 64-bit atomic, so two threads evaluating the node at once never see half of a time.
    struct State {
        // Hold kinds: when the condition was last found true.
        std::atomic<std::int64_t> lastTrue{never};
        // "Wait for another rule": since when the other rule has had the expected value.
        std::atomic<std::int64_t> matchedSince{never};
    };

    // A new node with a new identity and a fresh state.
    dvrRuleNode(int kind, int combiner, int parameter1, int parameter2, std::string text);

    // The same node (identity and state) joined by another combiner.
    dvrRuleNode withCombiner(int combiner) const;

    int kind() const { return kind_; }
    int combiner() const { return combiner_; }
    int parameter1() const { return parameter1_; }
    int parameter2() const { return parameter2_; }
    const std::string& text() const { return text_; }
    std::uint64_t id() const { return id_; }
    State& state() const { return *state_; }

    bool isAction() const { return kind_ == action; }
    // "Another rule" and "Wait for another rule" name a rule in their text.
    bool refersToRule() const { return kind_ == anotherRule || kind_ == waitForRule; }
    // The kind's name ("Schedule", "Digital input", ...), "(undefined)" for an unknown kind.
    std::string title() const;

private:
    int kind_;
    int combiner_;
    int parameter1_;
    int parameter2_;
    std::string text_;
    std::uint64_t id_;
    std::shared_ptr<State> state_;
};
