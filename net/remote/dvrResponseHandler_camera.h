#pragma once

#include <mutex>

#include "net/remote/dvrResponseHandler.h"

class dvrCamera_client;

// Frames for one proxy camera. The camera detaches itself before it goes away; detaching waits
// for a frame being handed over, so a reader thread never reaches a destroyed camera.
class dvrResponseHandler_camera : public dvrResponseHandler {
public:
    explicit dvrResponseHandler_camera(dvrCamera_client& camera) : camera_(&camera) {}
    void handle(std::string_view payload) override;
    void detach();

private:
    std::mutex lock_;
    dvrCamera_client* camera_;
};
