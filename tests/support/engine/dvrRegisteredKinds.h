#pragma once

#include "cameras/dvrCameraContainer.h"
#include "core/users/dvrUserList.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrDeviceKinds.h"
#include "net/status/dvrStatusPublication.h"
#include "tests/support/core/dvrCapturedLog.h"

// Board and camera containers with every kind of this build registered, as the core has them;
// the cameras are deleted before the boards go.
struct dvrRegisteredKinds {
    dvrRegisteredKinds() { dvrDeviceKinds::registerAll(boards, cameras, status, users); }
    ~dvrRegisteredKinds() { cameras.deleteAll(); }

    dvrCapturedLog log;
    dvrBoardContainer boards;
    dvrCameraContainer cameras;
    dvrStatusPublication status;
    dvrUserList users;
};
