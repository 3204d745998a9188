/*
 * Extends the local playback view so that each load of the time index queues the stretch of
 * seconds it added, for the connection to take later with takeRange. Loads of other kinds go
 * straight to the local view. The queue has its own lock and drops its oldest stretch when it is
 * full.
 */
#include "net/remote/dvrView_server.h"

// Built with new because the constructor is private; with startWorker false no worker thread is
// started.
std::unique_ptr<dvrView_server> dvrView_server::open(dvrPlaybackStore store, Options options, bool startWorker) {
    std::unique_ptr<dvrView_server> view(new dvrView_server(std::move(store), std::move(options)));
    if (startWorker)
        view->startWorkerThread();
    return view;
}

dvrView_server::~dvrView_server() { stopWorker(); }

bool dvrView_server::loadBefore(std::int64_t time, dvrDB_sql& connection, int kind) {
    if (kind != indexKind)
        return dvrView_local::loadBefore(time, connection, kind);
    // The index start before the load. For example, 1000 before and 400 after queues {400, 1000};
    // nothing is queued when the start did not move earlier or is 0 afterwards.
    const std::int64_t before = indexStart();
    if (!dvrView_local::loadBefore(time, connection, kind))
        return false;
    const std::int64_t after = indexStart();
    if (after != 0 && after < before)
        queueRange({after, before});
    return true;
}

bool dvrView_server::loadAfter(std::int64_t time, dvrDB_sql& connection, int kind) {
    if (kind != indexKind)
        return dvrView_local::loadAfter(time, connection, kind);
    // The start, the end and the settled mark are read together under the index lock, before the
    // load changes them.
    std::int64_t start, end, settled;
    {
        std::lock_guard<std::mutex> guard(indexLock_);
        start = index_.start();
        end = index_.end();
        settled = index_.settled();
    }
    if (!dvrView_local::loadAfter(time, connection, kind))
        return false;
    const std::int64_t after = indexEnd();
    // The seconds from the settled mark on were read again and may have gained rows.
    if (end != 0 && after > end)
        queueRange({std::max(start, std::min(end, settled)), after});
    return true;
}

void dvrView_server::queueRange(Range range) {
    std::lock_guard<std::mutex> guard(rangesLock_);
    // When 256 stretches are waiting, the oldest is dropped to make room.
    if (ranges_.size() >= maximumQueuedRanges)
        ranges_.pop_front();
    ranges_.push_back(range);
}

std::optional<dvrView_server::Range> dvrView_server::takeRange() {
    std::lock_guard<std::mutex> guard(rangesLock_);
    if (ranges_.empty())
        return std::nullopt;
    Range range = ranges_.front();
    ranges_.pop_front();
    return range;
}
