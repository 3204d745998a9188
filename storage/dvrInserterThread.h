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
#include <vector>

#include "storage/dvrIndexRow.h"

class dvrDB_sqlite;
class dvrReaderCount;

// Commits the index rows of stored frames in transactions of about ten seconds. Before a
// transaction commits, the page data its rows point at is put on the disk, and the transaction
// moves the record_store pointer behind its last row, so a restart never resumes behind rows
// that are committed and the pointer never passes a row that is not. A transaction that fails
// (the index's disk full, another program holding the index) keeps its rows: they are tried
// again with a growing pause, logged once per episode, until they commit. Yields to playback
// readers and continues the moment they are gone. At stop, what is queued is committed; while
// the index takes nothing, a stop gives up when its deadline has passed.
class dvrInserterThread {
public:
    struct Options {
        std::chrono::milliseconds batchInterval{10000};
        // Rows waiting at most (about 160 bytes each): the writer takes no frame while the
        // backlog is full, so recording stops rather than store frames nobody can find.
        std::size_t maximumQueuedRows = 200000;
        // How long stop() keeps trying when the index takes nothing.
        std::chrono::milliseconds stopBudget{15000};
    };
    static constexpr std::chrono::milliseconds firstRetryPause{50};
    static constexpr std::chrono::milliseconds longestRetryPause{2000};

    // Puts the page data written so far on the disk; false when the disk refused.
    using PageSync = std::function<bool()>;

    dvrInserterThread(std::string databasePath, dvrReaderCount& readers, std::mutex& storageStatementLock,
                      PageSync syncPages, Options options);
    ~dvrInserterThread();
    dvrInserterThread(const dvrInserterThread&) = delete;
    dvrInserterThread& operator=(const dvrInserterThread&) = delete;

    void start();
    // Commits what is queued, then ends the thread; rows that cannot be committed by the
    // deadline are given up (logged).
    void stop(std::chrono::steady_clock::time_point deadline);
    void stop();

    // Queues the row of a stored record; nextOffset is where the record ends (the pointer goes
    // there when the row commits). False when the backlog is full.
    bool queueRow(const dvrIndexRow& row, std::uint32_t nextOffset);
    // Rows not committed yet: queued, and in a transaction that has not ended.
    std::size_t queued() const;
    bool hasRoom() const;
    std::size_t maximumQueuedRows() const { return options_.maximumQueuedRows; }
    // Waits until the backlog has room or the time is up; whether it has room.
    bool waitForRoom(std::chrono::milliseconds timeout);
    // Commits every row queued so far (at once, not at the next batch time) and returns true
    // when they are committed; false when giveUp() said so (asked now and then) or the thread
    // ended first. The deleter calls it before it prunes, so no row of a pruned page file can
    // commit after the pruning.
    bool flush(const std::function<bool()>& giveUp = {});
    std::uint64_t committedRows() const { return committed_.load(); }
    std::uint64_t refusedRows() const { return refused_.load(); }
    std::uint64_t failedCommits() const { return failedCommits_.load(); }

private:
    struct Entry {
        dvrIndexRow row;
        std::uint32_t nextOffset;
    };
    enum class Result { committed, cutShort, failed };

    void run();
    Result commitBatch(dvrDB_sqlite& database);
    // Ends a transaction that failed: rolls back and puts its rows back in front of the queue.
    Result fail(dvrDB_sqlite& database, std::vector<Entry>& batch, std::string reason);
    bool stopping() const;
    std::size_t backlog() const;
    void giveUpQueuedRows();

    std::string databasePath_;
    dvrReaderCount& readers_;
    std::mutex& storageStatementLock_;
    PageSync syncPages_;
    Options options_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Entry> queue_;
    // Rows taken into the running transaction.
    std::size_t inFlight_ = 0;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point stopDeadline_;
    bool ended_ = false;
    bool failing_ = false;
    bool overflowReported_ = false;
    // Rows queued and rows committed since the start: rows commit in queue order, so a flush
    // waits for the committed count to reach the queued count it saw.
    std::uint64_t queuedTotal_ = 0;
    std::uint64_t committedTotal_ = 0;
    std::uint64_t flushTarget_ = 0;
    std::condition_variable handled_;
    std::atomic<std::uint64_t> committed_{0};
    std::atomic<std::uint64_t> refused_{0};
    std::atomic<std::uint64_t> failedCommits_{0};
    std::thread thread_;
};
