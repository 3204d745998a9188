#include "net/status/dvrStatusPublication.h"

#include <utility>

void dvrStatusPublication::publish(dvrRecorderStatus status) {
    auto fresh = std::make_shared<const dvrRecorderStatus>(std::move(status));
    std::shared_ptr<const dvrRecorderStatus> old;
    {
        std::lock_guard<std::mutex> guard(lock_);
        old = std::exchange(latest_, std::move(fresh));
    }
    // The old copy, when nobody reads it any more, goes outside the lock.
}

std::shared_ptr<const dvrRecorderStatus> dvrStatusPublication::latest() const {
    std::lock_guard<std::mutex> guard(lock_);
    return latest_;
}
