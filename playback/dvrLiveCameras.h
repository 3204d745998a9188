#pragma once

#include <string>
#include <vector>

#include "playback/dvrCameraPair.h"

// A camera of the running recorder as playback sees it: which recordings are its, its name and
// whether its board is another recorder.
struct dvrLiveCamera {
    dvrCameraPair camera;
    std::string name;
    bool remote = false;
};

// The recorder's cameras, for names and for "every camera". The engine lists its camera
// container; tools list a settings file; the base knows none.
class dvrLiveCameras {
public:
    virtual ~dvrLiveCameras() = default;
    virtual std::vector<dvrLiveCamera> cameras() const { return {}; }
};
