/*
 * Holds what the connections of one server share, each piece under its own mutex: the stop flag
 * with its condition variable, the view source and the encoder map. pause ends early once
 * setStopping(true) is called, encoderFor hands out one shared encoder per camera entry, interval
 * and quality, and openView prefers a given view source over the recordings store.
 */
#include "net/remote/dvrRemoteServerContext.h"

#include "core/console/dvrConsole.h"
#include "core/log/dvrLog.h"
#include "playback/dvrPlaybackStore.h"

bool dvrRemoteServerContext::pause(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> guard(lock_);
    // True when the time passes while running, false on stop; a stop set beforehand returns false
    // at once, as the predicate is checked before waiting.
    return !wake_.wait_for(guard, time, [this] { return stopping_; });
}

void dvrRemoteServerContext::setStopping(bool stopping) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = stopping;
    }
    // Notified after unlocking; waiters recheck stopping_ under the lock, so no wake is lost.
    wake_.notify_all();
}

bool dvrRemoteServerContext::isStopping() {
    std::lock_guard<std::mutex> guard(lock_);
    return stopping_;
}

std::shared_ptr<dvrServerEncoder> dvrRemoteServerContext::encoderFor(const dvrHTTPCameraTable::Entry* camera,
                                                                     int keyFrameInterval, int quality) {
    std::lock_guard<std::mutex> guard(encodersLock_);
    // Pruned on each call, so the map holds little beyond encoders still in use.
    std::erase_if(encoders_, [](const auto& item) { return item.second.expired(); });
    auto& slot = encoders_[{camera, keyFrameInterval, quality}];
    auto encoder = slot.lock();
    if (!encoder) {
        encoder = std::make_shared<dvrServerEncoder>(keyFrameInterval, quality, encoderPool_);
        slot = encoder;
    }
    return encoder;
}

void dvrRemoteServerContext::setTiming(const Timing& timing) {
    timing_ = timing;
    logins_.setDelays(timing.loginDelays);
}

void dvrRemoteServerContext::setViewSource(ViewSource source) {
    std::lock_guard<std::mutex> guard(viewSourceLock_);
    viewSource_ = std::move(source);
}

std::unique_ptr<dvrView_server> dvrRemoteServerContext::openView() {
    {
        std::lock_guard<std::mutex> guard(viewSourceLock_);
        if (viewSource_)
            return viewSource_();
    }
    dvrConsole* console = dvrConsole::instance();
    dvrPlaybackStore store;
    std::string reason;
    // Without a console the store is looked for in "."; failure is logged and gives null.
    if (!dvrPlaybackStore::find(console ? console->settingsDirectory() : std::string("."), store, reason)) {
        logWarning("[SERVER] No recordings to play back: %s.", reason.c_str());
        return nullptr;
    }
    return dvrView_server::open(std::move(store), {});
}
