#pragma once

#include "net/remote/dvrGuardedResponseHandler.h"
#include "net/remote/dvrView_remote.h"

// The answers to "minutelist" for a remote view.
class dvrResponseHandler_remoteMinuteList
    : public dvrGuardedResponseHandler<dvrView_remote, &dvrView_remote::minuteListReceived> {
public:
    using dvrGuardedResponseHandler::dvrGuardedResponseHandler;
};
