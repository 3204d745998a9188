#pragma once

#include "net/remote/dvrGuardedResponseHandler.h"
#include "net/remote/dvrView_remote.h"

// The answers to "getdaylist" for a remote view.
class dvrResponseHandler_remoteDayList
    : public dvrGuardedResponseHandler<dvrView_remote, &dvrView_remote::dayListReceived> {
public:
    using dvrGuardedResponseHandler::dvrGuardedResponseHandler;
};
