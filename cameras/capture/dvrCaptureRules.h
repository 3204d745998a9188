#pragma once

#include "cameras/capture/dvrRecordingDecision.h"

class dvrSettingSet;

// The rule questions of one capture pass: whether anything may be recorded ("globalrecordrule"),
// whether the motion of this frame may be ("recordbyrule") and whether the camera records
// continuously ("recordbyruleC"). A camera that names no rule asks nothing.
class dvrCaptureRules {
public:
    static bool recordingPermitted();
    // Fills the frame's rule answers, once its permission and motion amount are known.
    static void answer(const dvrSettingSet& cameraSettings, dvrRecordingDecision::Frame& frame);
};
