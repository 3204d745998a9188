/*
 * Checks the rule editor's texts: one sentence for a whole rule and a caption for each node. Each
 * case builds a one-rule script from node lines, loads it into a clean rule set, and compares the
 * result of describe or caption with the expected string.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/rules/dvrRuleTestFixture.h"

// The texts of the rule editor: one sentence per rule and a caption per node.
namespace {

using dvrRuleDescriptionTest = dvrRuleTest;

// Each expected sentence also shows how the combiner field selects "and", "or", "and/or" or no
// word, and a rule made only of an action node leaves the condition before ", then" empty.
TEST_F(dvrRuleDescriptionTest, RulesReadAsOneSentence) {
    struct Case {
        std::string nodes;
        std::string expected;
    } cases[] = {
        {"4 0 0 0 AAA", "(schedule)"},
        {"5 0 0 0 Card\n5 2 3 0 Card", "digital input 1 in Card is true or digital input 4 in Card is true"},
        {"9 0 0 5 Yard\n6 1 1 0 Door\n6 0 0 0 Gate",
         "camera Yard has motion and/or rule 'Door' is true and rule 'Gate' is false"},
        {"7 0 0 0 Gate\n7 0 0 0 Nobody\n7 1 0 0 \\any:Card",
         "video signal on camera Gate is lost and !!! video signal on camera Nobody is lost and/or !!! video "
         "signal on camera \\any:Card is lost"},
        {"9 0 0 0 Yard\n30 0 0 0 beep|quit", "if camera Yard has motion, then execute command `beep|quit'"},
        {"5 0 0 0 Card\n9 2 0 0 Yard\n30 0 0 0 beep",
         "if digital input 1 in Card is true or camera Yard has motion, then execute command `beep'"},
        {"30 0 0 0 beep", "if , then execute command `beep'"},
        // Kinds without a phrase add nothing; an unknown combiner adds no word.
        {"8 0 1 5 Door\n42 0 0 0 x\n9 9 0 0 Yard", " and camera Yard has motion"},
    };
    // Each case loads its rule into an empty set.
    for (const Case& c : cases) {
        rules.removeAll();
        std::string script = "AddRule Described\n";
        std::size_t start = 0;
        // Splits nodes on '\n'; the last line has no newline, so npos is treated as the end of the
        // string.
        while (start < c.nodes.size()) {
            std::size_t end = c.nodes.find('\n', start);
            if (end == std::string::npos)
                end = c.nodes.size();
            // Adds the "AddRuleNode Described" prefix, so node lines are written without the rule
            // name.
            script += "AddRuleNode Described " + c.nodes.substr(start, end - start) + "\n";
            start = end + 1;
        }
        load(script);
        // Dereferences the lookup without a check, so a failed load would crash here instead of
        // failing the expectation.
        EXPECT_EQ(rules.describe(*rules.findByName("Described")), c.expected) << c.nodes;
    }
}

// The caption of a single node depends on its kind: durations go on a second line, a missing
// camera adds a warning line, and kind 42 gives an empty string.
TEST_F(dvrRuleDescriptionTest, NodeCaptions) {
    struct Case {
        dvrRuleNode node;
        std::string expected;
    } cases[] = {
        {{4, 0, 0, 0, "AAA"}, "Calendar"},
        {{5, 0, 2, 10, "Card"}, "Digital input Card:2\n10 seconds"},
        {{6, 0, 1, 3, "Door"}, "Rule Door is True\n3 seconds"},
        {{6, 0, 0, 3, "Door"}, "Rule Door is False\n3 seconds"},
        {{7, 0, 0, 0, "Gate"}, "Video signal on camera Gate is lost"},
        {{7, 0, 0, 0, "Nobody"},
         "Video signal on camera Nobody is lost\nWarning: Camera Nobody doesn't exist!"},
        {{7, 0, 0, 0, "\\any:Card"}, "Video signal on camera \\any:Card is lost"},
        {{8, 0, 1, 30, "Door"}, "Wait until rule Door has been True\nfor 30 seconds"},
        {{9, 0, 0, 5, "Yard"}, "Motion in camera Yard: 5 seconds"},
        {{30, 0, 0, 0, "beep|quit"}, "Action: beep|quit"},
        {{42, 0, 0, 0, ""}, ""},
    };
    // The kind is printed on failure because several cases share a name such as Door.
    for (const Case& c : cases)
        EXPECT_EQ(rules.caption(c.node), c.expected) << c.node.kind();
}

} // namespace
