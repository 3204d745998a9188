#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "storage/dvrStorageClock.h"

class dvrDB_sqlite;
class dvrReaderCount;

// Removes the index rows of a page file before the writer overwrites it, and the rows older than
// that page file's oldest frame (unless those are younger than a day: then it warns instead). A
// release that fails (the index's disk full, another program holding the index) is not done: it
// is tried again with a growing pause, logged once per episode, and the writer waits for it.
class dvrDeleterThread {
public:
    // What one release took away, and the oldest recording left behind it.
    struct Released {
        std::int64_t rows = 0;
        bool empty = true;       // no row is left in the index
        std::int64_t oldest = 0; // seconds since 1970 UTC, when a row is left
    };

    static constexpr std::int64_t protectedSeconds = 86400;
    static constexpr std::chrono::milliseconds firstRetryPause{50};
    static constexpr std::chrono::milliseconds longestRetryPause{2000};

    // Commits the index rows still waiting; false when they could not be committed before
    // giveUp() said so.
    using RowFlush = std::function<bool(const std::function<bool()>& giveUp)>;

    // beforeRelease runs before each release: it commits the rows still waiting, so none of
    // them can point into the page file after its rows are gone.
    dvrDeleterThread(std::string databasePath, dvrReaderCount& readers, std::mutex& storageStatementLock,
                     dvrStorageClock clock, RowFlush beforeRelease = {});
    ~dvrDeleterThread();
    dvrDeleterThread(const dvrDeleterThread&) = delete;
    dvrDeleterThread& operator=(const dvrDeleterThread&) = delete;

    void start();
    // Handles the requests still queued, then ends the thread; a release that keeps failing is
    // given up when the deadline has passed (stop() gives each one try).
    void stop(std::chrono::steady_clock::time_point deadline);
    void stop();

    // Returns the request's number for waitDone.
    std::uint64_t queueRelease(char letter, std::uint32_t page);
    // Waits until the request is done (its deletion committed); false when the thread ended
    // before.
    bool waitDone(std::uint64_t request);
    // Waits at most timeout; whether the request is done.
    bool waitDone(std::uint64_t request, std::chrono::milliseconds timeout);
    bool isDone(std::uint64_t request) const;
    bool ended() const;

    // Does one release on a connection, under the storage statement lock; false (with nothing
    // changed) when the index refused it. Used by the thread.
    static bool release(dvrDB_sqlite& database, std::mutex& storageStatementLock, char letter, std::uint32_t page,
                        std::int64_t now,
                        Released* released = nullptr);

    // Rows removed since the start, and whether a release has measured the oldest row yet.
    std::uint64_t deletedRows() const { return deletedRows_.load(std::memory_order_relaxed); }
    bool hasReleased() const { return releases_.load(std::memory_order_acquire) > 0; }
    // The oldest row after the last release (seconds since 1970 UTC); -1 when none was left.
    std::int64_t oldestAfterRelease() const { return oldestAfterRelease_.load(std::memory_order_relaxed); }

private:
    struct Request {
        std::uint64_t number;
        char letter;
        std::uint32_t page;
    };

    void run();
    // Stopping, and the deadline has passed.
    bool givingUp() const;

    std::string databasePath_;
    dvrReaderCount& readers_;
    std::mutex& storageStatementLock_;
    dvrStorageClock clock_;
    RowFlush beforeRelease_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Request> queue_;
    std::uint64_t lastQueued_ = 0;
    std::uint64_t lastDone_ = 0;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point stopDeadline_;
    bool ended_ = false;
    std::thread thread_;
    std::atomic<std::uint64_t> deletedRows_{0};
    std::atomic<std::int64_t> oldestAfterRelease_{-1};
    std::atomic<std::uint64_t> releases_{0};
};
