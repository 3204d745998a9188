#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "net/http/dvrHTTPCameraTable.h"
#include "net/remote/dvrRemoteLoginGuard.h"
#include "net/remote/dvrServerEncoder.h"
#include "net/remote/dvrServerEncoderPool.h"
#include "net/remote/dvrView_server.h"

class dvrUserList;

// What the connections of one remote-access server share: the users, the camera table the
// board refreshes, the failed-login record, the live encoders with their compression slots, and
// the stop signal that ends every wait at once, and where playback views come from.
class dvrRemoteServerContext {
public:
    // A playback view over the recordings; null when there are none to play.
    using ViewSource = std::function<std::unique_ptr<dvrView_server>()>;
    // Times a server may be given shorter for tests.
    struct Timing {
        std::chrono::milliseconds loginTime{60000};
        dvrRemoteLoginGuard::Delays loginDelays;
    };

    dvrRemoteServerContext(dvrUserList& users, dvrHTTPCameraTable& cameras) : users_(users), cameras_(cameras) {}

    dvrUserList& users() { return users_; }
    dvrHTTPCameraTable& cameras() { return cameras_; }
    dvrRemoteLoginGuard& logins() { return logins_; }
    dvrServerEncoderPool& encoderPool() { return encoderPool_; }
    const Timing& timing() const { return timing_; }
    // Set before any connection is served.
    void setTiming(const Timing& timing);
    // The view of the running recorder's store, or the source given instead.
    std::unique_ptr<dvrView_server> openView();
    void setViewSource(ViewSource source);
    // The live encoder of a camera entry at a key-frame interval and quality, made on first use
    // and shared while anybody holds it.
    std::shared_ptr<dvrServerEncoder> encoderFor(const dvrHTTPCameraTable::Entry* camera, int keyFrameInterval,
                                                 int quality);

    // Waits for the time unless the server stops first; false when it stops.
    bool pause(std::chrono::milliseconds time);
    void setStopping(bool stopping);
    bool isStopping();

private:
    dvrUserList& users_;
    dvrHTTPCameraTable& cameras_;
    dvrRemoteLoginGuard logins_;
    Timing timing_;
    std::mutex viewSourceLock_;
    ViewSource viewSource_;
    // Two slots: a viewer's frames never take more than the two cores a small recorder has.
    dvrServerEncoderPool encoderPool_{2};
    std::mutex encodersLock_;
    std::map<std::tuple<const dvrHTTPCameraTable::Entry*, int, int>, std::weak_ptr<dvrServerEncoder>> encoders_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
};
