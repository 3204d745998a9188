/*
 * Runs the catch-up indexing of page files on a thread of its own. start launches run, which feeds
 * the stretches to a dvrRecordIndexer in order, and stop raises stopping_ and joins the thread.
 * The thread's connection is set to a busy wait of 0 ms, so waiting for a held index happens here,
 * with doubling pauses. Before each try it waits on the reader count or a stop. Only after every
 * stretch is indexed does it delete the index_scan mark and set finished_.
 */
#include "storage/scan/dvrIndexScanThread.h"

#include <algorithm>
#include <chrono>

#include "core/log/dvrLog.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrReaderCount.h"
#include "storage/dvrReleasedPages.h"
#include "storage/scan/dvrRecordIndexer.h"

dvrIndexScanThread::dvrIndexScanThread(std::string indexPath, dvrDriveRing ring, std::vector<dvrPageRange> stretches,
                                       Parts parts)
    : indexPath_(std::move(indexPath)), ring_(std::move(ring)), stretches_(std::move(stretches)), parts_(parts) {}

dvrIndexScanThread::~dvrIndexScanThread() { stop(); }

// A second call to start keeps the first thread. The lambda captures this, so the object must
// outlive the thread, and the destructor's stop makes sure it does.
void dvrIndexScanThread::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void dvrIndexScanThread::stop() {
    {
        // stopping_ is set under the pause lock, so a pause that has just checked its predicate
        // cannot miss the notification and sleep for its full length.
        std::lock_guard<std::mutex> guard(pauseLock_);
        stopping_ = true;
    }
    pauseEnds_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool dvrIndexScanThread::pause(std::chrono::milliseconds length) {
    std::unique_lock<std::mutex> guard(pauseLock_);
    // wait_for with a predicate returns the predicate's value, which is true on a stop, so the
    // result is negated.
    return !pauseEnds_.wait_for(guard, length, [this] { return stopping_.load(); });
}

void dvrIndexScanThread::run() {
    const auto started = std::chrono::steady_clock::now();
    dvrDB_sqlite database(indexPath_);
    // A held index is met at BEGIN and waited for here, outside the storage statement lock.
    database.setBusyWait(std::chrono::milliseconds(0));
    database.setLogFailures(false);
    const dvrReleasedPages& released = parts_.releasedPages;
    // The filter answers false for pages the writer has released.
    dvrRecordIndexer indexer(database, ring_, &parts_.storageStatementLock, [&](const dvrPageRange& range) {
        return !released.contains(range.drive, range.page);
    });
    logMessage("[FS] Indexing the records of %zu page files that the index lacks, newest first, while recording "
               "goes on.",
               stretches_.size());
    constexpr std::chrono::milliseconds firstPause{50}, longestPause{2000};
    std::chrono::milliseconds nextPause = firstPause;
    bool held = false;
    std::size_t done = 0;
    for (const dvrPageRange& stretch : stretches_) {
        dvrRecordIndexer::Outcome outcome = dvrRecordIndexer::Outcome::stopped;
        // One stretch is tried until it is indexed, fails or a stop comes; only the held outcome
        // loops. The pauses double from 50 ms up to at most 2000 ms: 50, 100, 200, 400, 800, 1600,
        // 2000.
        while (!stopping_) {
            parts_.readers.waitForNone([this] { return stopping_.load(); });
            if (stopping_)
                break;
            outcome = indexer.index(stretch, &stopping_);
            if (outcome != dvrRecordIndexer::Outcome::held)
                break;
            if (!held)
                logWarning("[FS] Another program holds the index; indexing the page files waits until it is free.");
            held = true;
            if (!pause(nextPause))
                break;
            nextPause = std::min(nextPause * 2, longestPause);
        }
        if (outcome == dvrRecordIndexer::Outcome::failed)
            logError("[FS] The index refused the rows of %s (%s).", ring_.pagePathOf({stretch.drive, stretch.page, 0}).c_str(),
                     database.lastError().c_str());
        // A failure or a stop ends the whole run and leaves the later stretches and the mark for
        // the next start.
        if (outcome != dvrRecordIndexer::Outcome::indexed)
            break;
        if (held)
            logMessage("[FS] The index is free again; indexing the page files goes on.");
        held = false;
        nextPause = firstPause;
        // The running total of records is published for indexedRecords after each stretch.
        indexed_ = indexer.totals().records;
        ++done;
    }
    if (done < stretches_.size()) {
        logWarning("[FS] Indexing the page files ended with %zu of %zu page files left; it starts again at the next "
                   "start.",
                   stretches_.size() - done, stretches_.size());
        return;
    }
    // The mark goes last; a held index is waited for as above.
    for (nextPause = firstPause;; nextPause = std::min(nextPause * 2, longestPause)) {
        {
            // The lock is held only for the statement and is released before any pause.
            std::lock_guard<std::mutex> guard(parts_.storageStatementLock);
            if (database.run("DELETE FROM Pointer WHERE type = ?", {std::string(markType)}))
                break;
        }
        // Only a busy failure is retried, with the same growing pauses; any other failure, or a
        // stop during the pause, leaves the mark in place.
        if (!database.lastFailureWasBusy() || !pause(nextPause)) {
            logWarning("[FS] The index lacks no rows now, but it could not be marked complete (%s); the next "
                       "start indexes the page files again.",
                       database.lastError().c_str());
            return;
        }
    }
    // finished_ is set only once the mark is gone.
    finished_ = true;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    logMessage("[FS] %llu records of the page files were indexed in %lld seconds; the index is complete again.",
               static_cast<unsigned long long>(indexer.totals().records), static_cast<long long>(seconds));
}
