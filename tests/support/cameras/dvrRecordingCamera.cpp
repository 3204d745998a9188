/*
 * Records each hook the camera base calls as one text line in a journal guarded by a mutex, so a
 * test can read back the order of image, codec, quality, dome and thread calls. The constructor
 * adds the three resolutions before declaring the resolution setting, and formats 1 to 3 before
 * declaring the format setting. Every hook that returns a result returns true.
 */
#include "tests/support/cameras/dvrRecordingCamera.h"

dvrRecordingCamera::dvrRecordingCamera(dvrBoard* board) : dvrCamera(board) {
    addResolution(352, 288, "352x288");
    addResolution(704, 288, "704x288");
    addResolution(704, 576, "704x576");
    declareResolutionSetting();
    for (int format : {1, 2, 3})
        addSupportedFormat(format);
    declareFormatSetting();
}

dvrRecordingCamera::~dvrRecordingCamera() {
    detachObject();
}

bool dvrRecordingCamera::createImage(int width, int height, int format) {
    note("image " + std::to_string(width) + "x" + std::to_string(height) + " " + std::to_string(format));
    return true;
}

bool dvrRecordingCamera::createCodec(const std::string& code, int mode, int keyframeInterval) {
    note("codec " + code + " " + std::to_string(mode) + " " + std::to_string(keyframeInterval));
    return true;
}

void dvrRecordingCamera::setCodecQuality(int quality) {
    note("quality " + std::to_string(quality));
}

// Takes the same lock as journal() and clearJournal(), so a test reading the journal never sees it
// while a hook is appending.
void dvrRecordingCamera::note(const std::string& call) {
    std::lock_guard<std::mutex> guard(lock_);
    journal_.push_back(call);
}

std::vector<std::string> dvrRecordingCamera::journal() const {
    std::lock_guard<std::mutex> guard(lock_);
    return journal_;
}

void dvrRecordingCamera::clearJournal() {
    std::lock_guard<std::mutex> guard(lock_);
    journal_.clear();
}
