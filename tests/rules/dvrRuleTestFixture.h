#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/console/dvrConsole.h"
#include "rules/dvrRuleSet.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/rules/dvrTestRuleEnvironment.h"

// A rule set on a test environment with the board "Card" (cameras "Yard" on input 0 and "Gate" on
// input 1), loaded through a console of its own, as the configuration script loads rules.
class dvrRuleTest : public ::testing::Test {
protected:
    dvrRuleTest()
        : environment(std::make_shared<dvrTestRuleEnvironment>()), card(environment->addBoard("Card")),
          yard(environment->addCamera("Yard", card, 0)), gate(environment->addCamera("Gate", card, 1)),
          rules(environment) {
        rules.registerCommands(console);
    }
    ~dvrRuleTest() override { rules.unregisterCommands(console); }

    void load(const std::string& script) { console.runText(script); }
    bool value(const std::string& rule) {
        return rules.evaluate(rule, dvrRuleEvaluator::Commands::runAtOnce);
    }
    int countOf(const std::string& text) const {
        int count = 0;
        for (const std::string& message : log.messages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    dvrCapturedLog log;
    std::shared_ptr<dvrTestRuleEnvironment> environment;
    dvrTestIOBoard& card;
    dvrRecordingCamera& yard;
    dvrRecordingCamera& gate;
    dvrConsole console;
    dvrRuleSet rules;
};
