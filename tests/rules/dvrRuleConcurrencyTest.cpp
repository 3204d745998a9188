#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cameras/capture/dvrRecordingRules.h"
#include "tests/rules/dvrRuleTestFixture.h"
#include "tests/support/core/dvrEventually.h"

// Capture threads and the refresh evaluate rules while other threads load, edit, rename and
// delete rules and nodes. Run under the thread sanitizer too.
namespace {

using Verdict = dvrRecordingRules::Verdict;

class dvrRuleConcurrencyTest : public dvrRuleTest {
protected:
    dvrRuleConcurrencyTest() { dvrRecordingRules::install(&rules); }
    ~dvrRuleConcurrencyTest() override { dvrRecordingRules::remove(&rules); }

    std::uint64_t idOf(const std::string& name) {
        auto rule = rules.findByName(name);
        return rule ? rule->id() : 0;
    }

    // The editor's round: every kind of edit, each undone within the round, around rules that
    // must keep their values all along.
    void editRound(int round) {
        const std::string churn = "Churn" + std::to_string(round);
        load("AddRule New\n"
             "AddRuleNode New 9 0 0 2 Yard\n"
             "AddRuleNode New 6 1 1 0 Always\n"
             "AddRuleNode New 30 0 0 0 set board Card DIO_on int 1|set board Card DIO_off int 1\n");
        std::uint64_t fresh = idOf("New");
        rules.rename(fresh, churn);
        rules.insertNode(fresh, 1, dvrRuleNode(5, 2, 4, 0, "Card"));
        rules.removeNode(fresh, 0);

        // Always gains and loses a false or-joined node; Held a true and-joined first node and
        // a new combiner for its held node (a new node object with the same state).
        std::uint64_t always = idOf("Always");
        rules.appendNode(always, dvrRuleNode(5, 1, 7, 0, "Nowhere"));
        std::uint64_t held = idOf("Held");
        std::uint64_t heldNode = rules.findById(held)->nodes().back()->id();
        rules.insertNode(held, 0, dvrRuleNode(4, 0, 0, 0, std::string(168, 'A')));
        rules.setCombiner(held, heldNode, round % 2);
        rules.appendNode(idOf("Tally"), dvrRuleNode(4, 1, 0, 0, ""));

        // Two rules that name each other come and go.
        load("AddRule Ping\nAddRuleNode Ping 6 0 1 0 Pong\nAddRule Pong\nAddRuleNode Pong 6 0 1 0 Ping\n");
        rules.remove(idOf("Ping"));
        rules.remove(idOf("Pong"));

        rules.removeNode(always, rules.findById(always)->nodeCount() - 1);
        rules.removeNode(held, 0);
        rules.remove(idOf("Churn" + std::to_string(round - 1)));
        card.setDigitalInput(4, round % 3 == 0);
        yard.setMotionRecording(round % 5 == 0);
    }
};

TEST_F(dvrRuleConcurrencyTest, CaptureThreadsEvaluateWhileRulesAreLoadedEditedAndDeleted) {
    const std::string steady = "AddRule Always\n"
                               "AddRuleNode Always 4 0 0 0 " +
                               std::string(168, 'A') +
                               "\n"
                               "AddRule Held\n"
                               "AddRuleNode Held 5 0 3 1000000 Card\n"
                               "AddRule Beeper\n"
                               "AddRuleNode Beeper 30 0 0 0 beep\n"
                               "AddRule Tally\n";
    load(steady);
    card.setDigitalInput(3, true);
    ASSERT_TRUE(value("Held"));
    card.setDigitalInput(3, false);
    environment->takeCommands();

    constexpr int captureThreads = 3;
    constexpr int rounds = 300;
    std::atomic<bool> done{false};
    std::atomic<int> wrongVerdicts{0};
    std::atomic<int> beeperEvaluations{0};
    std::atomic<int> refreshes{0};
    std::vector<std::atomic<int>> passes(captureThreads);

    std::vector<std::thread> threads;
    for (int thread = 0; thread < captureThreads; ++thread) {
        threads.emplace_back([&, thread] {
            for (int pass = 0; !done; ++pass) {
                if (dvrRecordingRules::evaluateNamed("Always") != Verdict::isTrue)
                    ++wrongVerdicts;
                if (dvrRecordingRules::evaluateNamed("Held") != Verdict::isTrue)
                    ++wrongVerdicts;
                if (dvrRecordingRules::evaluateNamed("Ping") == Verdict::isTrue)
                    ++wrongVerdicts;
                dvrRecordingRules::evaluateNamed("Churn" + std::to_string(pass % rounds));
                if (dvrRecordingRules::evaluateNamed("Beeper") == Verdict::isTrue)
                    ++beeperEvaluations;
                ++passes[static_cast<std::size_t>(thread)];
            }
        });
    }
    // The refresh on the main thread: every rule, and the actions of those that changed.
    threads.emplace_back([&] {
        while (!done) {
            for (const auto& [id, value] : rules.evaluateAll())
                rules.fire(id, value);
            environment->advanceSeconds(0.02);
            ++refreshes;
        }
    });
    // A second editor: its nodes and the first editor's all arrive, none lost to the other.
    std::thread secondEditor([&] {
        for (int round = 0; round < rounds; ++round)
            rules.appendNode(idOf("Tally"), dvrRuleNode(4, 1, 0, 0, ""));
    });

    ASSERT_TRUE(eventually([&] {
        return refreshes > 0 && std::all_of(passes.begin(), passes.end(),
                                            [](const std::atomic<int>& count) { return count > 0; });
    }));
    for (int round = 1; round <= rounds; ++round)
        editRound(round);
    secondEditor.join();
    // Every thread still evaluates after the last edit.
    std::vector<int> after;
    for (const auto& count : passes)
        after.push_back(count);
    int refreshesAfter = refreshes;
    ASSERT_TRUE(eventually([&] {
        for (std::size_t thread = 0; thread < after.size(); ++thread)
            if (passes[thread] <= after[thread])
                return false;
        return refreshes > refreshesAfter;
    }));
    done = true;
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(wrongVerdicts, 0);
    // A capture thread never runs an action itself: each of its evaluations of Beeper posted one
    // command to the main thread's queue.
    int posted = 0;
    for (const std::string& command : environment->takeCommands())
        posted += command == "post beep" ? 1 : 0;
    EXPECT_EQ(posted, beeperEvaluations);
    EXPECT_EQ(rules.findByName("Tally")->nodeCount(), 2u * rounds);
    rules.remove(idOf("Churn" + std::to_string(rounds)));
    rules.remove(idOf("Tally"));
    EXPECT_EQ(rules.text(), steady.substr(0, steady.find("AddRule Tally")));
    EXPECT_TRUE(value("Held"));
}

} // namespace
