// Rules cost time in two places. The 20 ms refresh evaluates every rule: 256 rules of 8 nodes
// (motion, digital input, schedule and "Another rule") should take under 1 % of the period, 200 µs.
// A capture pass asks the rule a camera names in "recordbyrule": the pass of a camera with such a
// rule should cost under 5 µs more than the same pass of a camera without one.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/dvrBenchRecorder.h"
#include "cameras/capture/dvrCaptureRules.h"
#include "cameras/capture/dvrRecordingDecision.h"
#include "cameras/dvrCamera.h"
#include "core/settings/dvrSettingSet.h"
#include "engine/dvrCoreRuleEnvironment.h"
#include "engine/dvrRuleSetEvaluation.h"
#include "engine/dvrRuleStates.h"
#include "rules/dvrRuleSet.h"

namespace {

constexpr int ruleCount = 256;
const char* const cameraNames[] = {"Yard", "Gate", "Dock", "Shed"};

std::string node(int rule, int kind, int combiner, int parameter1, const std::string& text) {
    // Hold 0: every node looks at its condition at every evaluation, the most it can cost.
    return "AddRuleNode R" + std::to_string(rule) + " " + std::to_string(kind) + " " +
           std::to_string(combiner) + " " + std::to_string(parameter1) + " 0 " + text + "\n";
}

// Rule i: motion, digital input, schedule and "Another rule" nodes twice each, joined by all three
// combiners. Its rules are earlier ones (i / 2 and i / 3), so they form no circle; R0 has schedules
// in their place.
std::string ruleScript(int rule) {
    const std::string week = std::string(84, 'A') + std::string(84, 'a');
    std::string script = "AddRule R" + std::to_string(rule) + "\n";
    script += node(rule, 9, 0, 0, cameraNames[rule % 4]);
    script += node(rule, 5, 1, rule % 32, "Card");
    script += node(rule, 4, 0, 0, week);
    script += rule > 0 ? node(rule, 6, 2, 1, "R" + std::to_string(rule / 2)) : node(rule, 4, 2, 0, week);
    script += node(rule, 9, 1, 0, cameraNames[(rule + 1) % 4]);
    script += node(rule, 5, 0, (rule + 7) % 32, "Card");
    script += node(rule, 4, 2, 0, week);
    script += rule > 0 ? node(rule, 6, 1, 0, "R" + std::to_string(rule / 3)) : node(rule, 4, 1, 0, week);
    return script;
}

// The recorder's core with the simulated capture card and four cameras, and the rule set on it as
// the recorder has them.
class RuleRecorder {
public:
    RuleRecorder() {
        rules_ = dvrRuleSet::create(std::make_shared<dvrCoreRuleEnvironment>());
        rules_->registerCommands(recorder_.console());
        recorder_.run("addcard xecap Card");
        for (int input = 0; input < 4; ++input)
            recorder_.run("addcamera Card " + std::to_string(input) + " " + cameraNames[input]);
        for (int rule = 0; rule < ruleCount; ++rule)
            recorder_.console().runText(ruleScript(rule));
    }
    ~RuleRecorder() { dvrRuleSet::destroy(); }

    dvrRuleSet& rules() { return *rules_; }
    dvrCamera* camera(const char* name) { return recorder_.core().findCamera(name); }
    int run(const std::string& line) { return recorder_.run(line); }

private:
    dvrBenchRecorder recorder_;
    dvrRuleSet* rules_ = nullptr;
};

void refreshOf256Rules(benchmark::State& state) {
    RuleRecorder recorder;
    if (recorder.rules().count() != ruleCount || recorder.rules().findByName("R255")->nodeCount() != 8) {
        state.SkipWithError("the rules did not load");
        return;
    }
    dvrRuleSetEvaluation evaluation(recorder.rules());
    dvrRuleStates states;
    for (auto _ : state)
        states.update(evaluation);
}
BENCHMARK(refreshOf256Rules)->Unit(benchmark::kMicrosecond);

// The rule steps of a capture pass of a camera that sees motion: "Yard" names R2 (8 nodes, naming
// R1 and R0), "Gate" names no rule. The rest of a pass (grab, motion detection, compression) is
// the same for both, so the difference of the two is what the rule adds to a pass.
void capturePassRuleSteps(benchmark::State& state) {
    RuleRecorder recorder;
    bool withRule = state.range(0) != 0;
    dvrCamera* camera = recorder.camera(withRule ? "Yard" : "Gate");
    if (withRule)
        recorder.run("set camera Yard recordbyrule string R2");
    const dvrSettingSet& settings = *camera->getSettings();
    if (settings.getText("recordbyrule") != (withRule ? "R2" : "")) {
        state.SkipWithError("the camera's rule is not set");
        return;
    }
    dvrRecordingDecision decision;
    dvrRecordingDecision::Settings rates{25, 0, 0, 10};
    for (auto _ : state) {
        dvrRecordingDecision::Frame frame;
        frame.permitted = dvrCaptureRules::recordingPermitted();
        frame.motionAmount = 12;
        dvrCaptureRules::answer(settings, frame);
        decision.frameGrabbed();
        benchmark::DoNotOptimize(decision.decide(rates, frame));
        decision.frameRecorded();
    }
    state.SetLabel(withRule ? "recordbyrule R2" : "no rule");
}
BENCHMARK(capturePassRuleSteps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
