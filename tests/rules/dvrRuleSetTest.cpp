/*
 * Checks the rule set as a script and as an editable list. Scripts go through the fixture's
 * console, or a second console of their own, and `text()` must give back the same script, so that
 * saving and loading are a round trip. Console commands report success as 1 and failure as 0, and
 * a bad command leaves the set unchanged. Edits go by rule and node identity, not by position or
 * name, so hold state and snapshots taken before an edit are not disturbed by it.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/config/dvrConfigurationWriter.h"
#include "tests/rules/dvrRuleTestFixture.h"

// The rule set: the script commands, the text they are saved as, and edits.
namespace {

using dvrRuleSetTest = dvrRuleTest;

// Written exactly as `text()` produces it, so both round-trip tests compare strings directly. It
// covers an action node with two commands joined by '|', a 168-character schedule (one character
// per hour of the week, 'A' active: 42 active, 84 idle, 42 active), hold and wait parameters, and
// a rule with no nodes, which is still saved as its AddRule line.
const std::string savedRules =
    "AddRule Door\n"
    "AddRuleNode Door 5 0 2 10 Card\n"
    "AddRuleNode Door 30 0 0 0 set board Card DIO_on int 0|set board Card DIO_off int 0\n"
    "AddRule Night\n"
    "AddRuleNode Night 4 0 0 0 " +
    std::string(42, 'A') + std::string(84, 'a') + std::string(42, 'A') +
    "\n"
    "AddRuleNode Night 9 1 0 5 Yard\n"
    "AddRuleNode Night 8 2 1 30 Door\n"
    "AddRule Empty\n";

// A second set fed the first set's text must produce that text again, so the saved text is a
// complete script that does not depend on the fixture's set.
TEST_F(dvrRuleSetTest, SavedRulesRunOnAnEmptySetGiveTheSameText) {
    load(savedRules);
    EXPECT_EQ(rules.text(), savedRules);

    dvrRuleSet again(environment);
    dvrConsole otherConsole;
    again.registerCommands(otherConsole);
    otherConsole.runText(rules.text());
    EXPECT_EQ(again.text(), savedRules);
    // The commands are taken off the console before both `again` and `otherConsole` go out of
    // scope.
    again.unregisterCommands(otherConsole);
}

// `create` makes the set that `dvrConfigurationWriter::compose` reads. The rules appear after a "#
// Rules" line and are followed by a blank line, and once `destroy` has run, no AddRule is written
// at all.
TEST_F(dvrRuleSetTest, TheConfigurationScriptCarriesTheRulesAfterTheirTitle) {
    dvrRuleSet* global = dvrRuleSet::create(environment);
    dvrConsole otherConsole;
    global->registerCommands(otherConsole);
    otherConsole.runText(savedRules);
    std::string script = dvrConfigurationWriter::compose();
    EXPECT_NE(script.find("# Rules\n" + savedRules + "\n\n"), std::string::npos) << script;
    dvrRuleSet::destroy();
    EXPECT_EQ(dvrConfigurationWriter::compose().find("AddRule"), std::string::npos);
}

// For kind 30, "x" reads as combiner 0, "2junk" as parameter 2 and "7" as parameter 7. Everything
// after the fourth number is kept whole, double spaces and '|' included. An unknown kind such as
// 99 is titled "(undefined)".
TEST_F(dvrRuleSetTest, AddRuleNodeNeedsAnExistingRuleAndKeepsItsTextWhole) {
    EXPECT_EQ(console.run("AddRuleNode Door 5 0 0 0 Card"), 0);
    EXPECT_EQ(rules.count(), 0u);
    EXPECT_TRUE(log.contains("[RULE] No rule is named Door; the node is not added.")) << log.all();

    EXPECT_EQ(console.run("AddRule Door"), 1);
    EXPECT_EQ(console.run("AddRuleNode door 5 0 0 0 Card"), 0); // names are case-sensitive
    EXPECT_EQ(console.run("AddRuleNode Door 30 x 2junk 7 run  my  script.mrd | beep"), 1);
    auto door = rules.findByName("Door");
    ASSERT_EQ(door->nodeCount(), 1u);
    const dvrRuleNode& node = *door->nodes()[0];
    EXPECT_EQ(node.kind(), 30);
    EXPECT_EQ(node.combiner(), 0);
    EXPECT_EQ(node.parameter1(), 2);
    EXPECT_EQ(node.parameter2(), 7);
    EXPECT_EQ(node.text(), "run  my  script.mrd | beep");
    EXPECT_EQ(node.title(), "Action");
    EXPECT_EQ(dvrRuleNode(99, 0, 0, 0, "").title(), "(undefined)");
}

// Rules and nodes are addressed by 64-bit ids. `ruleAt`, `insertNode` and `removeNode` take
// positions and refuse any position past the end: inserting at 5 into two nodes fails, and so does
// removing at 1 once only one node is left. Renaming refuses an empty name or a name containing a
// space, and removing an unknown id returns false.
TEST_F(dvrRuleSetTest, LookupsAndEditsByIdentity) {
    std::uint64_t door = rules.add("Door");
    std::uint64_t gate = rules.add("Gate");
    EXPECT_NE(door, gate);
    EXPECT_EQ(rules.findByName("Door")->id(), door);
    EXPECT_EQ(rules.findByName("door"), nullptr);
    EXPECT_EQ(rules.findById(gate)->name(), "Gate");
    EXPECT_EQ(rules.ruleAt(1)->id(), gate);
    EXPECT_EQ(rules.ruleAt(2), nullptr);

    EXPECT_TRUE(rules.rename(door, "FrontDoor"));
    EXPECT_FALSE(rules.rename(door, "Front Door"));
    EXPECT_FALSE(rules.rename(door, ""));
    EXPECT_EQ(rules.findById(door)->name(), "FrontDoor");

    EXPECT_TRUE(rules.appendNode(door, dvrRuleNode(5, 0, 0, 0, "Card")));
    EXPECT_TRUE(rules.insertNode(door, 0, dvrRuleNode(4, 0, 0, 0, "A")));
    EXPECT_FALSE(rules.insertNode(door, 5, dvrRuleNode(4, 0, 0, 0, "A")));
    auto rule = rules.findById(door);
    ASSERT_EQ(rule->nodeCount(), 2u);
    EXPECT_EQ(rule->nodes()[0]->kind(), 4);
    std::uint64_t inputNode = rule->nodes()[1]->id();
    EXPECT_TRUE(rules.setCombiner(door, inputNode, 2));
    EXPECT_EQ(rules.findById(door)->findNode(inputNode)->combiner(), 2);
    EXPECT_FALSE(rules.setCombiner(door, 424242, 2));
    EXPECT_TRUE(rules.removeNode(door, 0));
    EXPECT_FALSE(rules.removeNode(door, 1));
    EXPECT_EQ(rules.findById(door)->nodeCount(), 1u);

    EXPECT_TRUE(rules.remove(gate));
    EXPECT_FALSE(rules.remove(gate));
    EXPECT_EQ(rules.count(), 1u);
    // A reader keeps the list it took, whatever happens to the set meanwhile.
    auto before = rules.snapshot();
    rules.removeAll();
    EXPECT_EQ(rules.count(), 0u);
    EXPECT_EQ(before->count(), 1u);
    EXPECT_EQ(before->at(0).name(), "FrontDoor");
}

// The 10-second hold belongs to the node itself, so renaming, adding a rule, changing the combiner
// and inserting a node in front of it do not reset it. The inserted empty schedule is false and
// the node now ORs onto it, so the rule is still true at 9 s and false at 10 s.
TEST_F(dvrRuleSetTest, HoldStatesSurviveEditsAroundTheirNode) {
    load("AddRule Door\nAddRuleNode Door 5 0 0 10 Card\n");
    card.setDigitalInput(0, true);
    EXPECT_TRUE(value("Door"));
    card.setDigitalInput(0, false);
    std::uint64_t door = rules.findByName("Door")->id();
    std::uint64_t node = rules.findByName("Door")->nodes()[0]->id();
    rules.rename(door, "FrontDoor");
    rules.add("Other");
    rules.setCombiner(door, node, 1);
    rules.insertNode(door, 0, dvrRuleNode(4, 0, 0, 0, ""));
    environment->advanceSeconds(9);
    EXPECT_TRUE(value("FrontDoor"));
    environment->advanceSeconds(1);
    EXPECT_FALSE(value("FrontDoor"));
}

} // namespace
