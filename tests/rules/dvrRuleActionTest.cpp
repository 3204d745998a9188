#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/dvrRuleAction.h"
#include "tests/rules/dvrRuleTestFixture.h"

// Firing actions when a rule's value changes.
namespace {

using dvrRuleActionTest = dvrRuleTest;

TEST_F(dvrRuleActionTest, TheFirstBarSplitsTriggerFromRelease) {
    struct Case {
        std::string action;
        bool value;
        std::vector<std::string> expected;
    } cases[] = {
        {"beep|quit", true, {"run beep"}},
        {"beep|quit", false, {"run quit"}},
        {"beep", true, {"run beep"}},
        // No release part, or an empty one: nothing runs, not even an empty line.
        {"beep", false, {}},
        {"beep|", false, {}},
        {"|quit", true, {}},
        // Further bars belong to the release command.
        {"beep|run a.mrd|run b.mrd", false, {"run run a.mrd|run b.mrd"}},
        {"set board Card DIO_on int 0|set board Card DIO_off int 0",
         true,
         {"run set board Card DIO_on int 0"}},
    };
    for (const Case& c : cases) {
        rules.removeAll();
        load("AddRule Door\nAddRuleNode Door 5 0 0 0 Card\nAddRuleNode Door 30 0 0 0 " + c.action + "\n");
        rules.fire(rules.findByName("Door")->id(), c.value);
        EXPECT_EQ(environment->takeCommands(), c.expected) << c.action << " " << c.value;
    }
}

TEST_F(dvrRuleActionTest, OnlyARuleOfTwoOrMoreNodesEndingInAnActionFires) {
    load("AddRule Alone\nAddRuleNode Alone 30 0 0 0 beep|quit\n"
         "AddRule Middle\nAddRuleNode Middle 30 0 0 0 beep|quit\nAddRuleNode Middle 5 0 0 0 Card\n"
         "AddRule Plain\nAddRuleNode Plain 5 0 0 0 Card\n");
    for (const char* name : {"Alone", "Middle", "Plain"}) {
        rules.fire(rules.findByName(name)->id(), true);
        rules.fire(rules.findByName(name)->id(), false);
    }
    // A rule that is gone fires nothing either.
    rules.fire(123456789, true);
    EXPECT_TRUE(environment->takeCommands().empty());
}

TEST_F(dvrRuleActionTest, ActionTextsAreCutOnACharacterBoundary) {
    const std::string accented = "\xC3\xA9"; // two bytes of UTF-8
    std::string text = "beep " + std::string(dvrRuleAction::maximumTextLength - 6, 'x') + accented + "|quit";
    // 2046 bytes fit; the accented letter would end at 2048, so it and the release part go.
    EXPECT_EQ(dvrRuleAction::trigger(text), text.substr(0, dvrRuleAction::maximumTextLength - 1));
    EXPECT_EQ(dvrRuleAction::release(text), "");
    std::string exact = std::string(dvrRuleAction::maximumTextLength - 2, 'x') + "|q|r";
    EXPECT_EQ(dvrRuleAction::release(exact), "q");
}

} // namespace
