/*
 * Commits queued index rows from one background thread with its own connection. queueRow appends
 * under lock_ and refuses rows while queued plus in-flight rows reach the limit. run wakes on the
 * batch interval, a half-full backlog, a flush target or a stop, and calls commitBatch.
 * commitBatch syncs the page files, moves the record_store pointer and commits, or hands its rows
 * back through fail. flush waits until committedTotal_ reaches the queuedTotal_ it saw.
 */
#include "storage/dvrInserterThread.h"

#include <algorithm>

#include "core/log/dvrLog.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrReaderCount.h"

namespace {

// Rows moved per hold of lock_, so queueRow waits for at most this many moves while a transaction
// fills.
constexpr std::size_t rowsPerTake = 256;
// How often a flush looks whether its caller gives up.
constexpr std::chrono::milliseconds flushLook{50};
const std::string pointerUpdate =
    "UPDATE Pointer SET phys_partition = ?, phys_fn = ?, phys_offset = ? WHERE type LIKE 'record_store'";
const std::string pointerInsert =
    "INSERT INTO Pointer (id, type, phys_partition, phys_fn, phys_offset) VALUES (0, 'record_store', ?, ?, ?)";

} // namespace

dvrInserterThread::dvrInserterThread(std::string databasePath, dvrReaderCount& readers,
                                     std::mutex& storageStatementLock, PageSync syncPages, Options options)
    : databasePath_(std::move(databasePath)), readers_(readers), storageStatementLock_(storageStatementLock),
      syncPages_(std::move(syncPages)), options_(options) {}

dvrInserterThread::~dvrInserterThread() { stop(); }

void dvrInserterThread::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void dvrInserterThread::stop() { stop(std::chrono::steady_clock::now() + options_.stopBudget); }

void dvrInserterThread::stop(std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the first stop sets the deadline; later calls still join but cannot move it.
        if (!stopping_)
            stopDeadline_ = deadline;
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool dvrInserterThread::stopping() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stopping_;
}

// Callers hold lock_. In-flight rows count too, so the limit also covers rows in a transaction
// that has not committed.
std::size_t dvrInserterThread::backlog() const { return queue_.size() + inFlight_; }

bool dvrInserterThread::queueRow(const dvrIndexRow& row, std::uint32_t nextOffset) {
    bool wakeNow;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (backlog() >= options_.maximumQueuedRows) {
            ++refused_;
            // Logged once per episode; the next accepted row clears the flag.
            if (!overflowReported_)
                logError("[DB] The index backlog is full (%zu rows); the rows of stored frames are refused.",
                         backlog());
            overflowReported_ = true;
            return false;
        }
        overflowReported_ = false;
        queue_.push_back(Entry{row, nextOffset});
        ++queuedTotal_;
        // A backlog half full does not wait for the next batch time.
        wakeNow = backlog() == options_.maximumQueuedRows / 2;
    }
    if (wakeNow)
        wake_.notify_all();
    return true;
}

bool dvrInserterThread::hasRoom() const {
    std::lock_guard<std::mutex> guard(lock_);
    return backlog() < options_.maximumQueuedRows;
}

bool dvrInserterThread::waitForRoom(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    return handled_.wait_for(guard, timeout, [this] { return backlog() < options_.maximumQueuedRows; });
}

bool dvrInserterThread::flush(const std::function<bool()>& giveUp) {
    std::unique_lock<std::mutex> guard(lock_);
    // Rows commit in queue order, so reaching this snapshot covers exactly the rows queued before
    // the call.
    const std::uint64_t target = queuedTotal_;
    if (committedTotal_ >= target)
        return true;
    if (!thread_.joinable() || ended_)
        return false;
    // max keeps a larger target set by another flush from being lowered.
    flushTarget_ = std::max(flushTarget_, target);
    wake_.notify_all();
    while (committedTotal_ < target && !ended_) {
        handled_.wait_for(guard, flushLook);
        if (committedTotal_ < target && giveUp) {
            // giveUp runs without lock_, so it may call queued() or other locking members without
            // deadlocking.
            guard.unlock();
            const bool stop = giveUp();
            guard.lock();
            if (stop)
                break;
        }
    }
    return committedTotal_ >= target;
}

std::size_t dvrInserterThread::queued() const {
    std::lock_guard<std::mutex> guard(lock_);
    return backlog();
}

void dvrInserterThread::giveUpQueuedRows() {
    if (queue_.empty())
        return;
    logError("[DB] %zu index rows could not be written before the stop; their records stay in the page files, "
             "behind the stored write position, for the next start to find.",
             queue_.size());
    queue_.clear();
}

void dvrInserterThread::run() {
    dvrDB_sqlite database(databasePath_);
    // This thread tries again itself, pausing outside every lock, and logs once per episode.
    database.setBusyWait(std::chrono::milliseconds(0));
    database.setLogFailures(false);
    auto nextBatch = std::chrono::steady_clock::now() + options_.batchInterval;
    // Doubles after each failed commit up to the longest pause: 50, 100, 200, 400, 800, 1600, then
    // 2000 ms.
    std::chrono::milliseconds retryPause = firstRetryPause;
    std::unique_lock<std::mutex> guard(lock_);
    while (true) {
        // A failing index is given its pause even when a flush or a stop asks; a stop only
        // shortens it to its deadline.
        const auto wakeAt = stopping_ && failing_ ? std::min(nextBatch, stopDeadline_) : nextBatch;
        // While failing_ is set the predicate is false, so only the time ends the wait. Otherwise
        // a stop, a half-full backlog or an unmet flush target ends it early.
        wake_.wait_until(guard, wakeAt, [this] {
            return !failing_ && (stopping_ || backlog() >= options_.maximumQueuedRows / 2 ||
                                 committedTotal_ < flushTarget_);
        });
        // An empty queue with no batch running means every queued row is committed, so flushers
        // are woken; a stop ends the thread here.
        if (queue_.empty()) {
            handled_.notify_all();
            if (stopping_)
                break;
            nextBatch = std::chrono::steady_clock::now() + options_.batchInterval;
            continue;
        }
        // Rows are given up only while failing and past the deadline. While commits succeed, a
        // stop keeps committing until the queue is empty.
        if (stopping_ && failing_ && std::chrono::steady_clock::now() >= stopDeadline_) {
            giveUpQueuedRows();
            break;
        }
        // Unlocked so queueRow and flush go on during the transaction; commitBatch takes lock_
        // itself for short steps.
        guard.unlock();
        const Result result = commitBatch(database);
        guard.lock();
        const auto now = std::chrono::steady_clock::now();
        if (result == Result::failed) {
            nextBatch = now + retryPause;
            retryPause = std::min(retryPause * 2, longestRetryPause);
        } else {
            retryPause = firstRetryPause;
            // A batch cut short by a reader goes on as soon as the reader is gone.
            nextBatch = result == Result::committed ? now + options_.batchInterval : now;
        }
        handled_.notify_all();
    }
    // Set under lock_ and then notified, so a flush still waiting stops waiting.
    ended_ = true;
    guard.unlock();
    handled_.notify_all();
}

dvrInserterThread::Result dvrInserterThread::fail(dvrDB_sqlite& database, std::vector<Entry>& batch,
                                                  std::string reason) {
    // When BEGIN IMMEDIATE fails the batch is still empty: nothing goes back and inFlight_ is
    // unchanged.
    database.rollback();
    ++failedCommits_;
    std::lock_guard<std::mutex> guard(lock_);
    // The rows go back in front in their original order, so queue order and committedTotal_ stay
    // in step for flush.
    queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    inFlight_ -= batch.size();
    if (!failing_)
        logError("[DB] The index cannot be written (%s); %zu rows wait and are tried again until it can.",
                 reason.c_str(), backlog());
    failing_ = true;
    return Result::failed;
}

dvrInserterThread::Result dvrInserterThread::commitBatch(dvrDB_sqlite& database) {
    // Waits until playback readers are gone; a stop ends the wait so shut-down is not held by a
    // reader.
    readers_.waitForNone([this] { return stopping(); });
    // Held from BEGIN to COMMIT, so no other statement under this lock runs inside the
    // transaction.
    std::lock_guard<std::mutex> statementGuard(storageStatementLock_);
    std::vector<Entry> batch;
    // IMMEDIATE takes the write lock at once: when another program holds the index, nothing
    // of the batch is taken or tried.
    if (!database.run("BEGIN IMMEDIATE", {}))
        return fail(database, batch, database.lastError());
    bool cutShort = false;
    while (true) {
        // Stopping commits everything, readers or not: nothing queued is lost at shut-down.
        if (readers_.active() && !stopping()) {
            cutShort = true;
            break;
        }
        // Readers are checked between chunks: one that appears mid-batch stops further takes, and
        // what was already taken still commits.
        const std::size_t from = batch.size();
        {
            std::lock_guard<std::mutex> guard(lock_);
            while (!queue_.empty() && batch.size() - from < rowsPerTake) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            inFlight_ += batch.size() - from;
        }
        if (batch.size() == from)
            break;
        for (std::size_t i = from; i < batch.size(); ++i)
            if (!database.insertRow(batch[i].row))
                return fail(database, batch, database.lastError());
    }
    if (!batch.empty()) {
        // The rows must never point at data that a power cut can still take away.
        if (syncPages_ && !syncPages_())
            return fail(database, batch, "the page files could not be put on the disk");
        // The last row is the furthest in queue order. For example, a last row at partition d,
        // page 7 with nextOffset 5000 sets the pointer to (d, 7, 5000).
        const Entry& last = batch.back();
        const std::vector<dvrDBValue> position{last.row.partition, last.row.page, std::int64_t{last.nextOffset}};
        // changes() of 0 means no pointer row existed, so one is inserted.
        if (!database.run(pointerUpdate, position) || (database.changes() == 0 && !database.run(pointerInsert, position)))
            return fail(database, batch, database.lastError());
    }
    if (!database.run("COMMIT", {}))
        return fail(database, batch, database.lastError());
    committed_ += batch.size();
    std::lock_guard<std::mutex> guard(lock_);
    inFlight_ -= batch.size();
    committedTotal_ += batch.size();
    if (failing_)
        logMessage("[DB] Indexing works again; the rows that waited are committed.");
    failing_ = false;
    // cutShort makes run start the next batch at once, and that batch waits in waitForNone for the
    // readers to leave.
    return cutShort ? Result::cutShort : Result::committed;
}
