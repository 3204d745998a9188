/*
 * Answers the recording rule questions through dvrRecordingRules::evaluateNamed, taking rule names
 * from the global settings and from the camera's settings.
 */
#include "cameras/capture/dvrCaptureRules.h"

#include "cameras/capture/dvrRecordingRules.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"

// With no global settings, recording is permitted. Only an isFalse verdict forbids it, so an
// unnamed or unknown rule allows recording.
bool dvrCaptureRules::recordingPermitted() {
    dvrSettingSet* global = dvrGlobalSettings::instance();
    if (!global)
        return true;
    return dvrRecordingRules::evaluateNamed(global->getText("globalrecordrule")) !=
           dvrRecordingRules::Verdict::isFalse;
}

void dvrCaptureRules::answer(const dvrSettingSet& cameraSettings, dvrRecordingDecision::Frame& frame) {
    // A frame that is not permitted keeps the default rule answers.
    if (!frame.permitted)
        return;
    // The motion rule is asked only when there is motion. The continuous rule must be isTrue, so a
    // missing rule means no continuous recording.
    if (frame.motionAmount > 0)
        frame.motionRuleAllows = dvrRecordingRules::evaluateNamed(cameraSettings.getText("recordbyrule")) !=
                                 dvrRecordingRules::Verdict::isFalse;
    frame.continuousRuleTrue = dvrRecordingRules::evaluateNamed(cameraSettings.getText("recordbyruleC")) ==
                               dvrRecordingRules::Verdict::isTrue;
}
