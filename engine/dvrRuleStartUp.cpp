#include "engine/dvrRuleStartUp.h"

#include <memory>

#include "engine/dvrCore.h"
#include "engine/dvrCoreRuleEnvironment.h"
#include "engine/dvrRuleSetEvaluation.h"
#include "rules/dvrRuleSet.h"

namespace {
std::unique_ptr<dvrRuleSetEvaluation> refreshEvaluation;
}

void dvrRuleStartUp::createRuleSet() {
    dvrRuleSet::create(std::make_shared<dvrCoreRuleEnvironment>());
}

void dvrRuleStartUp::connect(dvrConsole& console, dvrCore& core) {
    dvrRuleSet* rules = dvrRuleSet::instance();
    if (!rules)
        return;
    rules->registerCommands(console);
    refreshEvaluation = std::make_unique<dvrRuleSetEvaluation>(*rules);
    core.setRuleEvaluation(refreshEvaluation.get());
}

void dvrRuleStartUp::destroyRuleSet() {
    if (dvrCore* core = dvrCore::instance())
        core->setRuleEvaluation(nullptr);
    dvrRuleSet::destroy();
    refreshEvaluation.reset();
}
