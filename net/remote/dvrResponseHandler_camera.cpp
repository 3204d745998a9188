/*
 * Forwards frame payloads to the camera under lock_; after detach returns, none reach it.
 */
#include "net/remote/dvrResponseHandler_camera.h"

#include "net/remote/dvrCamera_client.h"

void dvrResponseHandler_camera::handle(std::string_view payload) {
    std::lock_guard<std::mutex> guard(lock_);
    if (camera_)
        camera_->frameReceived(payload);
}

void dvrResponseHandler_camera::detach() {
    std::lock_guard<std::mutex> guard(lock_);
    camera_ = nullptr;
}
