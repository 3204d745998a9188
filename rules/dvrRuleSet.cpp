/*
 * Keeps the recorder's rules as an immutable, published rule list behind a shared pointer and
 * changes them by copy and swap. Every edit goes through edit, which holds editLock_, copies the
 * current list's rule pointers, and lets a change function alter that copy; changeRule replaces a
 * changed rule by a fresh copy. The result is then published with the next generation under
 * listLock_. Readers and evaluators take one snapshot and work on it alone. create and destroy
 * manage the process-wide instance and hook it into recording and configuration output.
 */
#include "rules/dvrRuleSet.h"

#include <atomic>

#include "cameras/dvrCamera.h"
#include "core/config/dvrConfigurationSections.h"
#include "core/console/dvrCommand.h"
#include "core/console/dvrConsole.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"
#include "rules/dvrRuleAction.h"
#include "rules/dvrRuleCycles.h"
#include "rules/dvrRuleDescription.h"
#include "rules/dvrRuleEnvironment.h"

namespace {

// Written by create and destroy and read by instance; null means no rule set exists.
std::atomic<dvrRuleSet*> theRuleSet{nullptr};

// Cuts user text to 256 characters and puts it on one line before it goes into a log message.
std::string printable(std::string_view text) {
    return dvrText::singleLine(dvrText::cut(text, 256));
}

// A name the script can read back: not empty, with no space, tab or line break, and no longer than
// a console argument may be. "front door" fails for its space.
bool readableName(std::string_view name) {
    return !name.empty() && name.find_first_of(" \t\r\n") == std::string_view::npos &&
           name.size() <= dvrCommand::maximumArgumentLength;
}

} // namespace

dvrRuleSet* dvrRuleSet::instance() {
    return theRuleSet.load();
}

// A second call keeps the existing set and discards the environment it was given; installation and
// the configuration callback happen only for the set that was stored.
dvrRuleSet* dvrRuleSet::create(std::shared_ptr<dvrRuleEnvironment> environment) {
    if (!theRuleSet.load()) {
        auto* rules = new dvrRuleSet(std::move(environment));
        theRuleSet.store(rules);
        dvrRecordingRules::install(rules);
        // The callback captures the raw pointer, so destroy clears it before deleting the set.
        dvrConfigurationSections::setRules([rules] { return rules->text(); });
    }
    return theRuleSet.load();
}

void dvrRuleSet::destroy() {
    // exchange lets only one caller of destroy see the pointer, so the set is taken down at most
    // once, and instance returns null from here on.
    dvrRuleSet* rules = theRuleSet.exchange(nullptr);
    if (!rules)
        return;
    dvrRecordingRules::remove(rules);
    dvrConfigurationSections::setRules(nullptr);
    // The console handlers capture this, so when a console exists they are removed before the
    // delete.
    if (dvrConsole* console = dvrConsole::instance())
        rules->unregisterCommands(*console);
    delete rules;
}

// A null environment is replaced by a default one, so environment_ is never null; the list starts
// empty at generation 0.
dvrRuleSet::dvrRuleSet(std::shared_ptr<dvrRuleEnvironment> environment)
    : environment_(environment ? std::move(environment) : std::make_shared<dvrRuleEnvironment>()),
      list_(std::make_shared<const dvrRuleList>()) {}

dvrRuleSet::~dvrRuleSet() = default;

// Copying the shared pointer under the lock keeps the list alive for the caller, even if an edit
// swaps in a new list right after.
std::shared_ptr<const dvrRuleList> dvrRuleSet::snapshot() const {
    std::lock_guard<std::mutex> guard(listLock_);
    return list_;
}

std::shared_ptr<const dvrRule> dvrRuleSet::findByName(std::string_view name) const {
    return snapshot()->findByName(name);
}

std::shared_ptr<const dvrRule> dvrRuleSet::findById(std::uint64_t id) const {
    return snapshot()->findById(id);
}

std::shared_ptr<const dvrRule> dvrRuleSet::ruleAt(std::size_t position) const {
    auto list = snapshot();
    // A position past the end gives null instead of indexing the vector.
    return position < list->count() ? list->rules()[position] : nullptr;
}

// Holding editLock_ from reading the current list to the swap keeps two edits from starting from
// the same list and losing one change. When change returns false, nothing is published and the
// generation stays.
template <typename Change> bool dvrRuleSet::edit(Change change) {
    std::lock_guard<std::mutex> editGuard(editLock_);
    // Only the shared pointers are copied, so rules the change leaves alone are shared by the old
    // and the new list.
    dvrRuleList::Rules rules = snapshot()->rules();
    if (!change(rules))
        return false;
    // The generation rises only when a list is published, so dvrRuleWarnings starts a fresh set of
    // warnings after each real change.
    auto list = std::make_shared<const dvrRuleList>(std::move(rules), ++generation_);
    std::lock_guard<std::mutex> guard(listLock_);
    list_.swap(list);
    // The old list is let go after the lock; a reader may still hold it and frees it last.
    return true;
}

namespace {

// Replaces the rule with that identity by a changed copy.
template <typename Change> bool changeRule(dvrRuleList::Rules& rules, std::uint64_t ruleId, Change change) {
    // Only the first rule with the identity is copied and changed; the rule in the old list stays
    // as it was for readers still holding it. With no such rule, or a change that refuses, the
    // result is false and edit publishes nothing.
    for (auto& rule : rules) {
        if (rule->id() != ruleId)
            continue;
        auto copy = std::make_shared<dvrRule>(*rule);
        if (!change(*copy))
            return false;
        rule = std::move(copy);
        return true;
    }
    return false;
}

} // namespace

// Unlike rename, add does not check the name. The identity is read before publishing, and this
// edit cannot refuse, so it is returned unconditionally.
std::uint64_t dvrRuleSet::add(std::string_view name) {
    auto rule = std::make_shared<const dvrRule>(std::string(name));
    std::uint64_t id = rule->id();
    edit([&](dvrRuleList::Rules& rules) {
        rules.push_back(rule);
        return true;
    });
    return id;
}

// Cycles are checked after publishing because reportCycleThrough reads the new snapshot; a new
// name can be matched by nodes that already name it in their text.
bool dvrRuleSet::rename(std::uint64_t ruleId, std::string_view name) {
    if (!readableName(name)) {
        logWarning("[RULE] `%s' cannot name a rule: it is empty or holds blanks.\n", printable(name).c_str());
        return false;
    }
    bool renamed = edit([&](dvrRuleList::Rules& rules) {
        return changeRule(rules, ruleId, [&](dvrRule& rule) {
            rule.rename(std::string(name));
            return true;
        });
    });
    if (renamed)
        reportCycleThrough(ruleId);
    return renamed;
}

bool dvrRuleSet::remove(std::uint64_t ruleId) {
    return edit([&](dvrRuleList::Rules& rules) {
        // erase_if removes every rule with that identity and returns how many it removed; zero
        // means no such rule, so no new list.
        return std::erase_if(rules, [&](const auto& rule) { return rule->id() == ruleId; }) > 0;
    });
}

void dvrRuleSet::removeAll() {
    // Always publishes, so clearing an already empty set still advances the generation.
    edit([](dvrRuleList::Rules& rules) {
        rules.clear();
        return true;
    });
}

bool dvrRuleSet::appendNode(std::uint64_t ruleId, dvrRuleNode node) {
    // Read before the node is moved into the shared pointer. Only nodes that name a rule can close
    // a circle, so others skip the cycle check.
    bool reference = node.refersToRule();
    // Built before edit, so the locked section only inserts a pointer.
    auto shared = std::make_shared<const dvrRuleNode>(std::move(node));
    bool added = edit([&](dvrRuleList::Rules& rules) {
        return changeRule(rules, ruleId, [&](dvrRule& rule) {
            rule.appendNode(shared);
            return true;
        });
    });
    if (added && reference)
        reportCycleThrough(ruleId);
    return added;
}

bool dvrRuleSet::insertNode(std::uint64_t ruleId, std::size_t position, dvrRuleNode node) {
    bool reference = node.refersToRule();
    auto shared = std::make_shared<const dvrRuleNode>(std::move(node));
    bool added = edit([&](dvrRuleList::Rules& rules) {
        // The rule's insertNode decides whether the position is acceptable; its false leaves the
        // set unchanged.
        return changeRule(rules, ruleId, [&](dvrRule& rule) { return rule.insertNode(position, shared); });
    });
    if (added && reference)
        reportCycleThrough(ruleId);
    return added;
}

bool dvrRuleSet::removeNode(std::uint64_t ruleId, std::size_t position) {
    return edit([&](dvrRuleList::Rules& rules) {
        return changeRule(rules, ruleId, [&](dvrRule& rule) { return rule.removeNode(position); });
    });
}

// The node is picked by its identity, not its position, so a concurrent insert before it does not
// redirect the change.
bool dvrRuleSet::setCombiner(std::uint64_t ruleId, std::uint64_t nodeId, int combiner) {
    return edit([&](dvrRuleList::Rules& rules) {
        return changeRule(rules, ruleId, [&](dvrRule& rule) { return rule.setCombiner(nodeId, combiner); });
    });
}

// Works on whatever list is current after the edit, and simply returns if the rule was removed
// meanwhile. The warning names the rules that dvrRuleCycles finds through this one.
void dvrRuleSet::reportCycleThrough(std::uint64_t ruleId) {
    auto list = snapshot();
    auto position = list->positionOfId(ruleId);
    if (!position)
        return;
    std::vector<std::string> circle = dvrRuleCycles::through(*list, *position);
    if (!circle.empty())
        logWarning("[RULE] Rules %s name each other in a circle; they evaluate false.\n",
                   printable(dvrRuleCycles::describe(circle)).c_str());
}

int dvrRuleSet::addRuleCommand(const dvrCommand& command) {
    // Always reports 1, since add cannot fail and the name is not checked.
    add(command.argument(0));
    return 1;
}

int dvrRuleSet::addRuleNodeCommand(const dvrCommand& command) {
    const std::string& name = command.argument(0);
    auto rule = findByName(name);
    if (!rule) {
        logWarning("[RULE] No rule is named %s; the node is not added.\n", printable(name).c_str());
        return 0;
    }
    // Kind, combiner and both parameters are read from text with dvrText::toInt; the sixth
    // argument becomes the node text as given.
    dvrRuleNode node(dvrText::toInt(command.argument(1)), dvrText::toInt(command.argument(2)),
                     dvrText::toInt(command.argument(3)), dvrText::toInt(command.argument(4)),
                     command.argument(5));
    return appendNode(rule->id(), std::move(node)) ? 1 : 0;
}

// The handlers capture this, so unregisterCommands must run before the set is deleted, as destroy
// does.
void dvrRuleSet::registerCommands(dvrConsole& console) {
    console.setHandler("AddRule", [this](const dvrCommand& command) { return addRuleCommand(command); });
    console.setHandler("AddRuleNode",
                       [this](const dvrCommand& command) { return addRuleNodeCommand(command); });
}

void dvrRuleSet::unregisterCommands(dvrConsole& console) {
    console.setHandler("AddRule", nullptr);
    console.setHandler("AddRuleNode", nullptr);
}

// All lines come from one snapshot, so the text matches a single generation even while edits go
// on.
std::string dvrRuleSet::text() const {
    std::string lines;
    for (const auto& rule : snapshot()->rules())
        lines += rule->commandLines();
    return lines;
}

// The rule is found and evaluated in the same snapshot, so references to other rules resolve
// within one generation. warnings_ is shared by every evaluator and keyed by that generation.
bool dvrRuleSet::evaluate(std::string_view name, dvrRuleEvaluator::Commands commands) {
    auto list = snapshot();
    auto position = list->positionOf(name);
    if (!position)
        return false;
    dvrRuleEvaluator evaluator(*list, *environment_, warnings_, commands);
    return evaluator.evaluate(*position);
}

// Has the same lookup as the other evaluate, but answers three ways, so a capture thread can tell
// a missing rule from a false one.
dvrRecordingRules::Verdict dvrRuleSet::evaluate(std::string_view ruleName) {
    auto list = snapshot();
    auto position = list->positionOf(ruleName);
    if (!position)
        return Verdict::noSuchRule;
    dvrRuleEvaluator evaluator(*list, *environment_, warnings_, dvrRuleEvaluator::Commands::postToQueue);
    return evaluator.evaluate(*position) ? Verdict::isTrue : Verdict::isFalse;
}

std::vector<std::pair<std::uint64_t, bool>> dvrRuleSet::evaluateAll() {
    auto list = snapshot();
    // One evaluator covers every rule of one list. Results carry identities rather than positions,
    // so fire can find each rule later even if positions have shifted.
    dvrRuleEvaluator evaluator(*list, *environment_, warnings_, dvrRuleEvaluator::Commands::runAtOnce);
    std::vector<std::pair<std::uint64_t, bool>> values;
    values.reserve(list->count());
    for (std::size_t position = 0; position < list->count(); ++position)
        values.emplace_back(list->at(position).id(), evaluator.evaluate(position));
    return values;
}

void dvrRuleSet::fire(std::uint64_t ruleId, bool value) {
    // The rule is looked up again in the current list, which may be newer than the evaluated one;
    // a removed rule, or one without a firing action, does nothing.
    auto rule = findById(ruleId);
    const dvrRuleNode* action = rule ? rule->firingAction() : nullptr;
    if (!action)
        return;
    std::string command =
        value ? dvrRuleAction::trigger(action->text()) : dvrRuleAction::release(action->text());
    // An action text that yields no trigger or release command is skipped without a log line.
    if (command.empty())
        return;
    logVerbose("[RULE] Rule %s became %s: %s\n", printable(rule->name()).c_str(), value ? "true" : "false",
               printable(command).c_str());
    environment_->runCommand(command);
}

std::string dvrRuleSet::describe(const dvrRule& rule) const {
    // The callback tells dvrRuleDescription whether the environment has a camera of that name.
    return dvrRuleDescription::describe(
        rule, [this](std::string_view name) { return environment_->cameraNamed(name) != nullptr; });
}

std::string dvrRuleSet::caption(const dvrRuleNode& node) const {
    return dvrRuleDescription::caption(
        node, [this](std::string_view name) { return environment_->cameraNamed(name) != nullptr; });
}
