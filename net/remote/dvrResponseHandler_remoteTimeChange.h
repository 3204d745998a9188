#pragma once

#include "net/remote/dvrGuardedResponseHandler.h"
#include "net/remote/dvrView_remote.h"

// The answers to "gettime" for a remote view.
class dvrResponseHandler_remoteTimeChange
    : public dvrGuardedResponseHandler<dvrView_remote, &dvrView_remote::timeReceived> {
public:
    using dvrGuardedResponseHandler::dvrGuardedResponseHandler;
};
