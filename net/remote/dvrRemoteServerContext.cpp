#include "net/remote/dvrRemoteServerContext.h"

bool dvrRemoteServerContext::pause(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> guard(lock_);
    return !wake_.wait_for(guard, time, [this] { return stopping_; });
}

void dvrRemoteServerContext::setStopping(bool stopping) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = stopping;
    }
    wake_.notify_all();
}

bool dvrRemoteServerContext::isStopping() {
    std::lock_guard<std::mutex> guard(lock_);
    return stopping_;
}
