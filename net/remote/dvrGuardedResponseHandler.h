#pragma once

#include <mutex>
#include <string_view>

#include "net/remote/dvrResponseHandler.h"

// A response handler for an object that may go away while its requests still run: the object
// detaches the handler first, which waits for a response being handed over, so a reader thread
// never reaches an object that is gone.
template <typename Target, void (Target::*Receive)(std::string_view)>
class dvrGuardedResponseHandler : public dvrResponseHandler {
public:
    explicit dvrGuardedResponseHandler(Target& target) : target_(&target) {}
    void handle(std::string_view payload) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (target_)
            (target_->*Receive)(payload);
    }
    void detach() {
        std::lock_guard<std::mutex> guard(lock_);
        target_ = nullptr;
    }

private:
    std::mutex lock_;
    Target* target_;
};
