#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cameras/capture/dvrRecordingRules.h"
#include "rules/dvrRuleEvaluator.h"
#include "rules/dvrRuleList.h"
#include "rules/dvrRuleWarnings.h"

class dvrCommand;
class dvrConsole;
class dvrRuleEnvironment;

// The named rules of the recorder, in order. Capture threads ask it whether to record, the core's
// refresh evaluates every rule and fires the actions of those whose value changed, and the
// configuration script builds it with "AddRule" and "AddRuleNode".
//
// Threads: every reader takes the current rule list, which never changes; edits (on any thread,
// one at a time) build a new list and publish it. So no evaluation ever walks a rule or node
// that is being changed or freed, and node hold states, which the lists share, survive edits.
class dvrRuleSet : public dvrRecordingRules {
public:
    // The process-wide rule set: null before create and after destroy. create also installs it
    // for the capture threads and the configuration writer; destroy takes both away again.
    static dvrRuleSet* instance();
    static dvrRuleSet* create(std::shared_ptr<dvrRuleEnvironment> environment);
    static void destroy();

    explicit dvrRuleSet(std::shared_ptr<dvrRuleEnvironment> environment);
    ~dvrRuleSet() override;
    dvrRuleSet(const dvrRuleSet&) = delete;
    dvrRuleSet& operator=(const dvrRuleSet&) = delete;

    // The current rule list, to read as long as needed.
    std::shared_ptr<const dvrRuleList> snapshot() const;
    std::size_t count() const { return snapshot()->count(); }
    // Exact, case-sensitive; the first rule of that name.
    std::shared_ptr<const dvrRule> findByName(std::string_view name) const;
    std::shared_ptr<const dvrRule> findById(std::uint64_t id) const;
    std::shared_ptr<const dvrRule> ruleAt(std::size_t position) const;

    // Appends an empty rule; its identity.
    std::uint64_t add(std::string_view name);
    // Fails for an empty name or one with blanks or line breaks, which the script could not
    // read back.
    bool rename(std::uint64_t ruleId, std::string_view name);
    bool remove(std::uint64_t ruleId);
    void removeAll();
    // Node edits of the rule with that identity.
    bool appendNode(std::uint64_t ruleId, dvrRuleNode node);
    bool insertNode(std::uint64_t ruleId, std::size_t position, dvrRuleNode node);
    bool removeNode(std::uint64_t ruleId, std::size_t position);
    bool setCombiner(std::uint64_t ruleId, std::uint64_t nodeId, int combiner);

    // "AddRule" name; "AddRuleNode" rule kind combiner parameter1 parameter2 text.
    int addRuleCommand(const dvrCommand& command);
    int addRuleNodeCommand(const dvrCommand& command);
    void registerCommands(dvrConsole& console);
    void unregisterCommands(dvrConsole& console);
    // The lines that recreate every rule, in order.
    std::string text() const;

    // The value of the named rule now; false for a missing rule. Action nodes met as conditions
    // run their command as commands says.
    bool evaluate(std::string_view name, dvrRuleEvaluator::Commands commands);
    // Capture threads: action commands go to the main thread's queue.
    Verdict evaluate(std::string_view ruleName) override;
    // The refresh: every rule's identity and value, in order, from one rule list.
    std::vector<std::pair<std::uint64_t, bool>> evaluateAll();
    // Runs the trigger (value true) or release (false) command of the rule's action, when the
    // rule has at least two nodes and ends with an action.
    void fire(std::uint64_t ruleId, bool value);

    // The editor's texts of a rule and of a node.
    std::string describe(const dvrRule& rule) const;
    std::string caption(const dvrRuleNode& node) const;

private:
    // Runs change on a copy of the rules and publishes the result, unless change says no.
    template <typename Change> bool edit(Change change);
    void reportCycleThrough(std::uint64_t ruleId);

    std::shared_ptr<dvrRuleEnvironment> environment_;
    dvrRuleWarnings warnings_;

    // Edits are made one at a time; the published list is swapped under its own short lock.
    std::mutex editLock_;
    std::uint64_t generation_ = 0;
    mutable std::mutex listLock_;
    std::shared_ptr<const dvrRuleList> list_;
};
