#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/rules/dvrRuleTestFixture.h"

// Rule values: combiners, actions met as conditions, schedules, the hold and wait kinds, missing
// subjects and recursion.
namespace {

using dvrRuleEvaluationTest = dvrRuleTest;

TEST_F(dvrRuleEvaluationTest, CombinersJoinEachNodeToTheResultBeforeIt) {
    struct Case {
        int combiner;
        bool first;
        bool second;
        bool expected;
    } cases[] = {
        {0, true, true, true},
        {0, true, false, false},
        {0, false, true, false},
        {1, false, true, true},
        {1, true, true, true},
        {1, false, false, false},
        {2, true, true, false},
        {2, false, true, true},
        {2, true, false, true},
        // Any other combiner leaves the result as it was.
        {7, true, false, true},
        {7, false, true, false},
    };
    for (const Case& c : cases) {
        rules.removeAll();
        load("AddRule Pair\nAddRuleNode Pair 5 0 0 0 Card\nAddRuleNode Pair 5 " + std::to_string(c.combiner) +
             " 1 0 Card\n");
        card.setDigitalInput(0, c.first);
        card.setDigitalInput(1, c.second);
        EXPECT_EQ(value("Pair"), c.expected) << c.combiner << " " << c.first << " " << c.second;
    }
}

TEST_F(dvrRuleEvaluationTest, ConditionsEndAtTheFirstAction) {
    load("AddRule Door\n"
         "AddRuleNode Door 5 0 0 0 Card\n"
         "AddRuleNode Door 30 0 0 0 set board Card DIO_on int 0\n"
         "AddRuleNode Door 5 1 1 0 Card\n");
    card.setDigitalInput(1, true);
    EXPECT_FALSE(value("Door"));
    card.setDigitalInput(0, true);
    EXPECT_TRUE(value("Door"));
    // The action is not run by evaluation: it fires on a change of value.
    EXPECT_TRUE(environment->takeCommands().empty());
}

TEST_F(dvrRuleEvaluationTest, ARuleThatIsOnlyAnActionRunsItsTriggerAndIsTrue) {
    load("AddRule Ping\nAddRuleNode Ping 30 0 0 0 beep|set board Card DIO_off int 0\n");
    EXPECT_TRUE(value("Ping"));
    EXPECT_TRUE(value("Ping"));
    EXPECT_EQ(environment->takeCommands(), (std::vector<std::string>{"run beep", "run beep"}));
    // A capture thread asking for the rule hands the command to the main thread's queue.
    EXPECT_EQ(rules.evaluate("Ping"), dvrRecordingRules::Verdict::isTrue);
    EXPECT_EQ(environment->takeCommands(), (std::vector<std::string>{"post beep"}));
}

TEST_F(dvrRuleEvaluationTest, SchedulesReadTheHourOfTheWeek) {
    std::string week(168, 'a');
    week[3 * 7 + 2] = 'A'; // Wednesday, 03:00-04:00
    struct Case {
        std::string schedule;
        int position;
        bool expected;
    } cases[] = {
        {week, 3 * 7 + 2, true},
        {week, 3 * 7 + 1, false},
        {week, 167, false},
        {std::string(168, 'A'), 167, true},
        // A short string is false in the hours it does not cover.
        {"AAAAA", 4, true},
        {"AAAAA", 5, false},
        {"", 0, false},
        // Only 'A' marks an active hour.
        {"x", 0, false},
    };
    for (const Case& c : cases) {
        rules.removeAll();
        load("AddRule Hours\nAddRuleNode Hours 4 0 0 0 " + c.schedule + "\n");
        environment->weekPosition = c.position;
        EXPECT_EQ(value("Hours"), c.expected) << c.schedule.size() << " " << c.position;
    }
}

TEST_F(dvrRuleEvaluationTest, HoldKindsStayTrueForTheirSeconds) {
    load("AddRule Source\nAddRuleNode Source 5 0 2 0 Card\n");
    struct Case {
        const char* node;
        std::function<void(bool)> condition;
    } cases[] = {
        {"5 0 0 3 Card", [&](bool on) { card.setDigitalInput(0, on); }},
        {"9 0 0 3 Yard", [&](bool on) { yard.setMotionRecording(on); }},
        {"7 0 0 3 Gate", [&](bool on) { card.setSignal(1, !on); }},
        {"6 0 1 3 Source", [&](bool on) { card.setDigitalInput(2, on); }},
        {"6 0 0 3 Source", [&](bool on) { card.setDigitalInput(2, !on); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        if (auto old = rules.findByName("Held"))
            rules.remove(old->id());
        load(std::string("AddRule Held\nAddRuleNode Held ") + c.node + "\n");
        c.condition(false);
        EXPECT_FALSE(value("Held"));
        c.condition(true);
        EXPECT_TRUE(value("Held"));
        c.condition(false);
        environment->advanceSeconds(2.999);
        EXPECT_TRUE(value("Held"));
        environment->advanceSeconds(0.001);
        EXPECT_FALSE(value("Held"));
        // Each true finding starts the hold again.
        c.condition(true);
        EXPECT_TRUE(value("Held"));
        c.condition(false);
        environment->advanceSeconds(2);
        EXPECT_TRUE(value("Held"));
        environment->advanceSeconds(2);
        EXPECT_FALSE(value("Held"));
    }
}

TEST_F(dvrRuleEvaluationTest, HoldsAreMeasuredInSixtyFourBitsOfTheMonotonicClock) {
    // Beyond 2^32 ms (about 50 days of uptime) a 32-bit time would wrap and end the hold at once.
    environment->clock = (std::int64_t{1} << 32) + 500;
    load("AddRule Long\nAddRuleNode Long 5 0 0 3600 Card\n");
    card.setDigitalInput(0, true);
    EXPECT_TRUE(value("Long"));
    card.setDigitalInput(0, false);
    environment->advanceSeconds(3599);
    EXPECT_TRUE(value("Long"));
    environment->advanceSeconds(1);
    EXPECT_FALSE(value("Long"));
}

TEST_F(dvrRuleEvaluationTest, WaitBecomesTrueAfterTheOtherRuleHeldItsValueLongEnough) {
    load("AddRule Door\nAddRuleNode Door 5 0 0 0 Card\n"
         "AddRule Late\nAddRuleNode Late 8 0 1 5 Door\n");
    EXPECT_FALSE(value("Late"));
    card.setDigitalInput(0, true);
    EXPECT_FALSE(value("Late"));
    environment->advanceSeconds(4.999);
    EXPECT_FALSE(value("Late"));
    environment->advanceSeconds(0.001);
    EXPECT_TRUE(value("Late"));
    environment->advanceSeconds(60);
    EXPECT_TRUE(value("Late"));
    // False as soon as the other rule leaves the value, and the wait starts again after it.
    card.setDigitalInput(0, false);
    EXPECT_FALSE(value("Late"));
    card.setDigitalInput(0, true);
    EXPECT_FALSE(value("Late"));
    environment->advanceSeconds(5);
    EXPECT_TRUE(value("Late"));
}

TEST_F(dvrRuleEvaluationTest, MissingBoardsAndCamerasAreFalseWithoutAMessage) {
    card.setDigitalInput(0, true);
    card.setSignal(0, false);
    yard.setMotionRecording(true);
    for (const char* node :
         {"5 0 0 0 Nowhere", "9 0 0 0 Nobody", "7 0 0 0 Nobody", "7 0 0 0 \\any:Nowhere"}) {
        rules.removeAll();
        load(std::string("AddRule Missing\nAddRuleNode Missing ") + node + "\n");
        EXPECT_FALSE(value("Missing")) << node;
    }
    EXPECT_EQ(log.all(), "");
}

TEST_F(dvrRuleEvaluationTest, VideoLossLooksAtTheCamerasInputOrEveryInputInUse) {
    // Spare found no free input (Gate holds input 1), so it has none.
    environment->addCamera("Spare", card, 1);
    environment->addBoard("Other");
    struct Case {
        const char* subject;
        std::vector<int> lostInputs;
        bool expected;
    } cases[] = {
        {"Yard", {}, false},
        {"Yard", {0}, true},
        {"Yard", {1, 5}, false},
        {"gate", {1}, true},
        // Every input that a camera uses, and only those: input 5 has no camera.
        {"\\any:Card", {}, false},
        {"\\any:Card", {5}, false},
        {"\\any:Card", {1}, true},
        {"\\any:Other", {1}, false},
        // No input of its own: the signal of the others is not its signal.
        {"Spare", {0, 1}, false},
        // Nothing named: not the first board or camera, which every name contains.
        {"\\any:", {0, 1}, false},
        {"", {0, 1}, false},
    };
    for (const Case& c : cases) {
        rules.removeAll();
        load(std::string("AddRule Lost\nAddRuleNode Lost 7 0 0 0 ") + c.subject + "\n");
        for (int input = 0; input < dvrTestIOBoard::inputs; ++input)
            card.setSignal(input, true);
        for (int input : c.lostInputs)
            card.setSignal(input, false);
        std::string lost;
        for (int input : c.lostInputs)
            lost += " " + std::to_string(input);
        EXPECT_EQ(value("Lost"), c.expected) << "`" << c.subject << "' with lost inputs" << lost;
    }
}

TEST_F(dvrRuleEvaluationTest, AnotherRuleComparesWithTheExpectedValue) {
    load("AddRule Door\nAddRuleNode Door 5 0 0 0 Card\n"
         "AddRule Open\nAddRuleNode Open 6 0 1 0 Door\n"
         "AddRule Shut\nAddRuleNode Shut 6 0 0 0 Door\n"
         "AddRule Ghost\nAddRuleNode Ghost 6 0 1 0 Nobody\n");
    EXPECT_FALSE(value("Open"));
    EXPECT_TRUE(value("Shut"));
    card.setDigitalInput(0, true);
    EXPECT_TRUE(value("Open"));
    EXPECT_FALSE(value("Shut"));
    // A rule named nowhere is false, and said once, not at every evaluation.
    for (int i = 0; i < 10; ++i)
        EXPECT_FALSE(value("Ghost"));
    EXPECT_EQ(countOf("[RULE] Erroneous rule Nobody!"), 1);
    // Names are matched exactly.
    load("AddRule Lower\nAddRuleNode Lower 6 0 1 0 door\n");
    EXPECT_FALSE(value("Lower"));
}

TEST_F(dvrRuleEvaluationTest, RulesNamingEachOtherAreFalseWarnOnceAndKeepTheirNodes) {
    const std::string script = "AddRule Ping\n"
                               "AddRuleNode Ping 5 0 0 0 Card\n"
                               "AddRuleNode Ping 6 1 1 0 Pong\n"
                               "AddRule Pong\n"
                               "AddRuleNode Pong 6 0 1 0 Ping\n";
    load(script);
    EXPECT_EQ(countOf("[RULE] Rules Pong -> Ping -> Pong name each other in a circle"), 1) << log.all();
    card.setDigitalInput(0, true);
    for (int i = 0; i < 50; ++i) {
        EXPECT_FALSE(value("Ping"));
        EXPECT_FALSE(value("Pong"));
        for (const auto& [id, result] : rules.evaluateAll())
            EXPECT_FALSE(result);
    }
    EXPECT_EQ(countOf("Warning! Infinite rule recursion (for Ping) aborted!"), 1) << log.all();
    EXPECT_EQ(countOf("Warning! Infinite rule recursion (for Pong) aborted!"), 1) << log.all();
    EXPECT_EQ(rules.text(), script);

    // A rule with a value of its own that only names a rule in a circle is false too, and an
    // unrelated rule is not touched.
    load(
        "AddRule Outside\nAddRuleNode Outside 6 0 0 0 Ping\nAddRule Plain\nAddRuleNode Plain 5 0 0 0 Card\n");
    EXPECT_FALSE(value("Outside"));
    EXPECT_TRUE(value("Plain"));

    // Edits count as new rules: the warning may come once more.
    log.clear();
    rules.removeNode(rules.findByName("Pong")->id(), 0);
    EXPECT_TRUE(value("Ping"));
    EXPECT_EQ(log.all(), "");
}

TEST_F(dvrRuleEvaluationTest, ARuleNamingItselfIsReportedAtLoadingAndFalse) {
    load("AddRule Self\nAddRuleNode Self 6 0 0 0 Self\n");
    EXPECT_EQ(countOf("[RULE] Rules Self -> Self name each other in a circle"), 1) << log.all();
    EXPECT_FALSE(value("Self"));
    ASSERT_EQ(rules.findByName("Self")->nodeCount(), 1u);
}

TEST_F(dvrRuleEvaluationTest, DeepChainsOfRulesRunOutOfBudget) {
    // 200 rules, each naming the next: more levels than the budget allows.
    std::string script;
    for (int i = 0; i < 200; ++i) {
        script += "AddRule R" + std::to_string(i) + "\n";
        script += "AddRuleNode R" + std::to_string(i) + " 6 0 0 0 R" + std::to_string(i + 1) + "\n";
    }
    load(script);
    EXPECT_FALSE(value("R0"));
    EXPECT_EQ(countOf("Warning! Infinite rule recursion"), 1) << log.all();
    // A chain well inside the budget: R199 names no rule (false), so R198 is true, R197 false...
    EXPECT_TRUE(value("R198"));
    EXPECT_FALSE(value("R197"));
    EXPECT_TRUE(value("R100"));
}

} // namespace
