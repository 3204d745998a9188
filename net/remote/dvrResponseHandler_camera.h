#pragma once

#include "net/remote/dvrCamera_client.h"
#include "net/remote/dvrGuardedResponseHandler.h"

// Frames for one proxy camera.
class dvrResponseHandler_camera
    : public dvrGuardedResponseHandler<dvrCamera_client, &dvrCamera_client::frameReceived> {
public:
    using dvrGuardedResponseHandler::dvrGuardedResponseHandler;
};
