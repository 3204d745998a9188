#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "net/http/dvrHTTPCameraTable.h"
#include "net/remote/dvrRemoteLoginGuard.h"

class dvrUserList;

// What the connections of one remote-access server share: the users, the camera table the
// board refreshes, the failed-login record, and the stop signal that ends every wait at once.
class dvrRemoteServerContext {
public:
    dvrRemoteServerContext(dvrUserList& users, dvrHTTPCameraTable& cameras) : users_(users), cameras_(cameras) {}

    dvrUserList& users() { return users_; }
    dvrHTTPCameraTable& cameras() { return cameras_; }
    dvrRemoteLoginGuard& logins() { return logins_; }

    // Waits for the time unless the server stops first; false when it stops.
    bool pause(std::chrono::milliseconds time);
    void setStopping(bool stopping);
    bool isStopping();

private:
    dvrUserList& users_;
    dvrHTTPCameraTable& cameras_;
    dvrRemoteLoginGuard logins_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};
