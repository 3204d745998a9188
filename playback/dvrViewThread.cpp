/*
 * Runs a view's worker loop on a thread of its own. run opens an index connection that lasts for
 * the whole loop, reports to the watchdog, calls work and then activity, and rests until timed
 * out, woken or stopped. start, stop, wake and the loop share one mutex and condition variable,
 * and both flags are read and written only under that mutex.
 */
#include "playback/dvrViewThread.h"

#include <chrono>

#include "core/watchdog/dvrOKThread.h"
#include "playback/dvrView.h"
#include "storage/dvrDB_sqlite.h"

dvrViewThread::dvrViewThread(dvrView& view, std::string indexPath, bool readOnly)
    : view_(view), indexPath_(std::move(indexPath)), readOnly_(readOnly) {}

dvrViewThread::~dvrViewThread() { stop(); }

// Starts at most once. After stop, stopping_ stays set, so the thread never starts again.
void dvrViewThread::start() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!thread_.joinable() && !stopping_)
        thread_ = std::thread([this] { run(); });
}

// stopping_ is set under the lock before the notify, so the wait predicate sees it and the wakeup
// cannot be lost.
void dvrViewThread::stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void dvrViewThread::wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        woken_ = true;
    }
    wake_.notify_all();
}

void dvrViewThread::run() {
    const dvrOKThread::Module module = dvrOKThread::moduleOf(this);
    if (dvrOKThread* watchdog = dvrOKThread::instance())
        watchdog->registerModule(module, watchdogTimeOutSeconds, "playback");
    {
        dvrDB_sqlite connection(indexPath_,
                                readOnly_ ? dvrDB_sqlite::Access::readOnly : dvrDB_sqlite::Access::readWrite);
        // The connection is scoped to close before the watchdog unregistering. The lock is
        // released during a step, so stop and wake never wait for work to finish.
        std::unique_lock<std::mutex> guard(lock_);
        while (!stopping_) {
            guard.unlock();
            if (dvrOKThread* watchdog = dvrOKThread::instance())
                watchdog->reportAlive(module);
            view_.work(connection);
            view_.activity();
            guard.lock();
            wake_.wait_for(guard, std::chrono::milliseconds(restMilliseconds), [this] { return stopping_ || woken_; });
            // woken_ is cleared after each rest, so several wakes during one step end only the
            // next rest.
            woken_ = false;
        }
    }
    if (dvrOKThread* watchdog = dvrOKThread::instance())
        watchdog->unregisterModule(module);
}
