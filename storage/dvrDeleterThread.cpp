/*
 * Numbered release requests for page files are queued and handled in order by one background
 * thread. For each request the thread commits the rows still waiting through beforeRelease, waits
 * on the readers, then deletes the page file's rows and the older rows in one immediate
 * transaction under the shared storage statement lock. A request leaves the queue and lastDone_
 * advances only after its commit, so a number at or below lastDone_ means that request and every
 * earlier one are done. A failed release is tried again with a pause that doubles from 50 ms up to
 * 2 s, until the stop deadline passes. Counters are published through atomics.
 */
#include "storage/dvrDeleterThread.h"

#include <cctype>
#include <optional>
#include <sqlite3.h>

#include "core/log/dvrLog.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrReaderCount.h"

dvrDeleterThread::dvrDeleterThread(std::string databasePath, dvrReaderCount& readers,
                                   std::mutex& storageStatementLock, dvrStorageClock clock, RowFlush beforeRelease)
    : databasePath_(std::move(databasePath)), readers_(readers), storageStatementLock_(storageStatementLock),
      clock_(std::move(clock)), beforeRelease_(std::move(beforeRelease)) {}

// Stopping with a deadline of now: queued requests are still handled, but the first release that
// fails ends the thread.
dvrDeleterThread::~dvrDeleterThread() { stop(); }

void dvrDeleterThread::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void dvrDeleterThread::stop() { stop(std::chrono::steady_clock::now()); }

void dvrDeleterThread::stop(std::chrono::steady_clock::time_point deadline) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the first stop call sets the deadline; later calls keep the earlier one.
        if (!stopping_)
            stopDeadline_ = deadline;
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

bool dvrDeleterThread::givingUp() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stopping_ && std::chrono::steady_clock::now() >= stopDeadline_;
}

std::uint64_t dvrDeleterThread::queueRelease(char letter, std::uint32_t page) {
    std::uint64_t number;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Numbers start at 1, so lastDone_ at 0 means no request is done yet.
        number = ++lastQueued_;
        queue_.push_back(Request{number, letter, page});
    }
    changed_.notify_all();
    return number;
}

bool dvrDeleterThread::isDone(std::uint64_t request) const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastDone_ >= request;
}

bool dvrDeleterThread::ended() const {
    std::lock_guard<std::mutex> guard(lock_);
    return ended_;
}

bool dvrDeleterThread::waitDone(std::uint64_t request) {
    std::unique_lock<std::mutex> guard(lock_);
    // ended_ also wakes the waiter, so it does not block forever once the thread has given up; the
    // return value tells the two cases apart.
    changed_.wait(guard, [&] { return lastDone_ >= request || ended_; });
    return lastDone_ >= request;
}

bool dvrDeleterThread::waitDone(std::uint64_t request, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, timeout, [&] { return lastDone_ >= request || ended_; });
    return lastDone_ >= request;
}

bool dvrDeleterThread::release(dvrDB_sqlite& database, std::mutex& storageStatementLock, char letter,
                               std::uint32_t page, std::int64_t now, Released* released) {
    Released counted;
    // Rows of either case of the letter point into the same page file.
    const std::vector<dvrDBValue> pageValues{
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))),
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))), std::int64_t{page}};
    // Held from BEGIN to the last SELECT, so no other holder of this mutex runs a statement in the
    // middle of the transaction.
    std::lock_guard<std::mutex> statementGuard(storageStatementLock);
    // IMMEDIATE takes SQLite's write lock at the start, so a busy index fails here before anything
    // is read or deleted.
    if (!database.run("BEGIN IMMEDIATE", {}))
        return false;
    std::optional<std::int64_t> oldest;
    // The page file is about to be overwritten: its rows go whatever their age.
    bool ok = database.run("SELECT MIN(time) FROM Datum WHERE phys_partition IN (?, ?) AND phys_fn = ?", pageValues,
                           [&](sqlite3_stmt* statement) {
                               // MIN over no rows is NULL; oldest then stays empty and no older
                               // rows are pruned.
                               if (sqlite3_column_type(statement, 0) != SQLITE_NULL)
                                   oldest = sqlite3_column_int64(statement, 0);
                           }) &&
              database.run("DELETE FROM Datum WHERE phys_partition IN (?, ?) AND phys_fn = ?", pageValues);
    if (ok)
        counted.rows += database.changes();
    // With now at 1,000,000: an oldest of 950,000 is above 913,600, so it is young, nothing older
    // is deleted and a warning is logged; an oldest of 900,000 prunes every row before 900,000. An
    // oldest of 0 does neither.
    const bool young = oldest && *oldest != 0 && *oldest > now - protectedSeconds;
    const bool pruneOlder = oldest && *oldest != 0 && !young;
    const auto started = std::chrono::steady_clock::now();
    // ok is reassigned here, so a failed prune leads to the rollback below.
    if (ok && pruneOlder && (ok = database.run("DELETE FROM Datum WHERE time < ?", {*oldest})))
        counted.rows += database.changes();
    // Any failure rolls back the whole transaction and returns false, so the request stays queued
    // and is tried again.
    if (!ok || !database.run("COMMIT", {})) {
        database.rollback();
        return false;
    }
    if (young)
        logMessage("[FS] CRITICAL: removing old recordings not done. fn: %u fs: %c sec: %lld", page, letter,
                   static_cast<long long>(*oldest));
    if (pruneOlder) {
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
        logMessage("[FS] Deleted old recordings, it took %d seconds.", static_cast<int>(seconds));
    }
    // The time index makes this one step, whatever the size of the index.
    database.run("SELECT MIN(time) FROM Datum", {}, [&](sqlite3_stmt* statement) {
        // An empty index leaves counted.empty true and counted.oldest 0.
        if (sqlite3_column_type(statement, 0) != SQLITE_NULL) {
            counted.empty = false;
            counted.oldest = sqlite3_column_int64(statement, 0);
        }
    });
    if (released)
        *released = counted;
    return true;
}

void dvrDeleterThread::run() {
    // The connection lives on this thread's stack and is used only by it.
    dvrDB_sqlite database(databasePath_);
    // This thread tries again itself, pausing outside every lock, and logs once per episode.
    database.setBusyWait(std::chrono::milliseconds(0));
    database.setLogFailures(false);
    // Handed to beforeRelease and to the readers' wait, so both can end once the stop deadline has
    // passed.
    auto giveUp = [this] { return givingUp(); };
    std::chrono::milliseconds pause = firstRetryPause;
    bool failing = false;
    while (true) {
        Request request{};
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            // Reached only when stopping with nothing queued, so requests queued before stop are
            // still handled.
            if (queue_.empty())
                break;
            // Taken off the queue only once it is done.
            request = queue_.front();
        }
        // Without a beforeRelease the rows count as flushed. The flush runs before the release, so
        // no waiting row can point into the page file after its rows are gone.
        const bool flushed = !beforeRelease_ || beforeRelease_(giveUp);
        readers_.waitForNone(giveUp);
        Released released;
        if (flushed && release(database, storageStatementLock_, request.letter, request.page, clock_(), &released)) {
            deletedRows_.fetch_add(static_cast<std::uint64_t>(released.rows), std::memory_order_relaxed);
            // -1 marks an index with no row left.
            oldestAfterRelease_.store(released.empty ? -1 : released.oldest, std::memory_order_relaxed);
            // The release store pairs with the acquire load in hasReleased, so a caller that sees
            // a release also sees the two stores above it.
            releases_.fetch_add(1, std::memory_order_release);
            if (failing)
                logMessage("[FS] Old index rows are removed again; recording goes on.");
            failing = false;
            pause = firstRetryPause;
            {
                std::lock_guard<std::mutex> guard(lock_);
                queue_.pop_front();
                // Pop and lastDone_ change together under the lock, then waiters are woken.
                lastDone_ = request.number;
            }
            changed_.notify_all();
            continue;
        }
        // failing limits the message to one per episode; it is cleared by the next success.
        if (!failing)
            logError("[FS] The index rows of page file %04u of drive %c could not be removed (%s); nothing is "
                     "written into it until they are.",
                     request.page, request.letter,
                     flushed ? database.lastError().c_str() : "the rows waiting before them are not committed");
        failing = true;
        if (givingUp()) {
            logError("[FS] The index rows of page file %04u of drive %c were not removed before the stop.",
                     request.page, request.letter);
            break;
        }
        std::unique_lock<std::mutex> guard(lock_);
        // While stopping, the pause never runs past the stop deadline.
        const auto until = stopping_ ? std::min(std::chrono::steady_clock::now() + pause, stopDeadline_)
                                     : std::chrono::steady_clock::now() + pause;
        // New requests or a stop do not cut the pause short; only reaching the deadline does.
        // Pauses run 50, 100, 200 up to 1600 ms, then 2000 ms.
        changed_.wait_until(guard, until, [&] { return stopping_ && std::chrono::steady_clock::now() >= stopDeadline_; });
        pause = std::min(pause * 2, longestRetryPause);
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock and announced, so waitDone returns false for requests that were never
        // done.
        ended_ = true;
    }
    changed_.notify_all();
}
