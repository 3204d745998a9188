/*
 * Tests the index's two worker threads against a real sqlite index file in a temporary directory.
 * They cover the deleter's release and its queued requests, and the inserter's batching,
 * sync-before-commit order, retry after failed syncs, waiting for readers, bounded backlog and
 * stop budget. Each fixture test prepares the schema in SetUp and shares one dvrReaderCount and
 * one statement mutex with the thread under test. Results are read back from the file with
 * readAllRows and readPointer. Log lines are captured and matched as substrings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDeleterThread.h"
#include "storage/dvrIndexSchema.h"
#include "storage/dvrInserterThread.h"
#include "storage/dvrReaderCount.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

// A fixed clock value, so the hour offsets below give exact ages whatever the real time is.
constexpr std::int64_t now = 1800000000;
constexpr std::int64_t hour = 3600;

// Only time, partition letter, page and offset vary; the other columns are fixed so rows differ
// only where a test needs them to.
dvrIndexRow row(std::int64_t time, const char* letter, std::int64_t page, std::int64_t offset = 0) {
    dvrIndexRow r;
    r.time = time;
    r.bytes = 10;
    r.flags = 0x8001;
    r.codec = "MJPG";
    r.device = 1;
    r.partition = letter;
    r.page = page;
    r.offset = offset;
    return r;
}

class dvrIndexThreads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dvrIndexSchema::prepare(path)); }

    // Sorted, so expectations do not depend on the order in which the index stores rows.
    std::vector<std::int64_t> times() {
        std::vector<std::int64_t> result;
        for (const dvrIndexRow& r : readAllRows(path))
            result.push_back(r.time);
        std::sort(result.begin(), result.end());
        return result;
    }

    dvrTemporaryDirectory directory;
    // Initialised from directory, which is declared just above; member declaration order decides
    // initialisation order, so the two must stay in this order.
    std::string path = directory.file("index.db");
    dvrReaderCount readers;
    std::mutex statementLock;
};

TEST_F(dvrIndexThreads, ReleaseRemovesThePageRowsAndOlderRowsOfDaysAgo) {
    struct Case {
        const char* name;
        std::int64_t oldestOnPage;
        std::vector<std::int64_t> left;
        const char* logged;
    } cases[] = {
        {"25 hours old", now - 25 * hour, {now - 20 * hour}, "[FS] Deleted old recordings, it took 0 seconds."},
        {"23 hours old", now - 23 * hour,
         {now - 30 * hour, now - 20 * hour},
         "[FS] CRITICAL: removing old recordings not done. fn: 4 fs: D sec: 1799917200"},
    };
    for (const Case& c : cases) {
        // The same index file serves every case, so each case starts from an empty table.
        runSql(path, "DELETE FROM Datum");
        dvrDB_sqlite database(path);
        // Storage order differs from time order: the oldest frame of the page is not its first row.
        database.insertRow(row(c.oldestOnPage + 60, "D", 4, 0));
        database.insertRow(row(now - 30 * hour, "E", 0));
        // Lower-case "d" on page 4 is expected to go with the page in both cases, so release
        // matches the partition letter whatever its case.
        database.insertRow(row(c.oldestOnPage, "d", 4, 100));
        database.insertRow(row(now - 20 * hour, "D", 5));
        dvrCapturedLog log;
        // With the oldest page frame 25 hours old, the older row of E goes too. At 23 hours only
        // the page rows go, and the log names the page time 1800000000 - 23 * 3600 = 1799917200.
        EXPECT_TRUE(dvrDeleterThread::release(database, statementLock, 'D', 4, now));
        EXPECT_EQ(times(), c.left) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
    }
}

TEST_F(dvrIndexThreads, ReleaseOfAPageWithoutRowsDeletesNothing) {
    {
        dvrDB_sqlite database(path);
        database.insertRow(row(now - 50 * hour, "D", 1));
        dvrCapturedLog log;
        // Page 2 has no rows, so even the 50-hour-old row on page 1 is expected to stay.
        dvrDeleterThread::release(database, statementLock, 'D', 2, now);
        EXPECT_FALSE(log.contains("Deleted")) << log.all();
    }
    // Counted after the database object has left scope and closed.
    EXPECT_EQ(times().size(), 1u);
}

TEST_F(dvrIndexThreads, DeleterThreadReportsEachRequestDone) {
    {
        dvrDB_sqlite database(path);
        database.insertRow(row(now - 50 * hour, "D", 1));
        database.insertRow(row(now - 49 * hour, "D", 2));
    }
    // The clock is injected so the deleter judges row ages against the same fixed now.
    dvrDeleterThread deleter(path, readers, statementLock, [] { return now; });
    deleter.start();
    // queueRelease returns a ticket; waiting on the later ticket and finding the earlier one done
    // shows requests finish in queue order.
    std::uint64_t first = deleter.queueRelease('D', 1);
    std::uint64_t second = deleter.queueRelease('D', 2);
    EXPECT_TRUE(deleter.waitDone(second));
    EXPECT_TRUE(deleter.isDone(first));
    EXPECT_TRUE(times().empty());
}

TEST_F(dvrIndexThreads, StopCommitsEveryQueuedRowAndMovesThePointer) {
    std::atomic<int> syncs{0};
    // An hour between batches and room for 1000 rows, so only stop can commit these rows within
    // the test.
    dvrInserterThread inserter(path, readers, statementLock, [&] { return ++syncs, true; },
                               {std::chrono::hours(1), 1000});
    inserter.start();
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(inserter.queueRow(row(1000 + i, "D", 2, 262 * i), 262 * (i + 1)));
    inserter.stop();
    EXPECT_EQ(times().size(), 10u);
    // The pointer is partition:page:end offset of the last queued row, 262 * 10 = 2620.
    EXPECT_EQ(readPointer(path), "D:2:2620");
    EXPECT_GE(syncs.load(), 1);
}

TEST_F(dvrIndexThreads, PageDataIsOnTheDiskBeforeItsRowsCommit) {
    std::atomic<bool> rowsVisibleAtSync{false};
    // Records whether any row was already in the index when the page data was synced.
    auto sync = [&] {
        rowsVisibleAtSync = rowsVisibleAtSync || !readAllRows(path).empty();
        return true;
    };
    dvrInserterThread inserter(path, readers, statementLock, sync, {std::chrono::hours(1), 1000});
    inserter.start();
    inserter.queueRow(row(1, "D", 0), 262);
    inserter.stop();
    EXPECT_FALSE(rowsVisibleAtSync.load());
    EXPECT_EQ(times().size(), 1u);
}

TEST_F(dvrIndexThreads, RowsWaitWhileThePageDataCannotBeSyncedAndCommitOnceItCan) {
    dvrCapturedLog log;
    std::atomic<bool> diskTakesData{false};
    dvrInserterThread inserter(path, readers, statementLock, [&] { return diskTakesData.load(); },
                               {std::chrono::hours(1), 1000, std::chrono::milliseconds(100)});
    inserter.start();
    inserter.queueRow(row(1, "D", 0), 262);
    // The predicate gives up after two failed commits. The row stays queued and the pointer stays
    // empty.
    EXPECT_FALSE(inserter.flush([&] { return inserter.failedCommits() >= 2; }));
    EXPECT_TRUE(times().empty());
    EXPECT_EQ(readPointer(path), "");
    EXPECT_EQ(inserter.queued(), 1u);
    diskTakesData = true;
    // Without a give-up predicate, flush waits until the now-successful sync lets the row commit.
    EXPECT_TRUE(inserter.flush());
    inserter.stop();
    EXPECT_EQ(times().size(), 1u);
    EXPECT_EQ(readPointer(path), "D:0:262");
    EXPECT_TRUE(log.contains("the page files could not be put on the disk")) << log.all();
    EXPECT_TRUE(log.contains("Indexing works again")) << log.all();
}

TEST_F(dvrIndexThreads, BatchWaitsForReadersAndGoesOnWhenTheyLeave) {
    // A backlog limit of 100, so the 50 rows below reach half of it.
    dvrInserterThread inserter(path, readers, statementLock, [] { return true; }, {std::chrono::hours(1), 100});
    inserter.start();
    readers.beginRead();
    // Half the backlog starts a batch at once; the reader holds it off.
    for (int i = 0; i < 50; ++i)
        inserter.queueRow(row(i, "D", 0, i * 262), (i + 1) * 262);
    // Gives the inserter time to commit if the reader did not hold it off.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(inserter.committedRows(), 0u);
    readers.endRead();
    // With an hour between batches, only the reader's leaving can let the rows in.
    EXPECT_TRUE(eventually([&] { return inserter.committedRows() == 50; }));
}

TEST_F(dvrIndexThreads, BacklogIsBoundedAndItsOverflowLogged) {
    dvrCapturedLog log;
    dvrInserterThread inserter(path, readers, statementLock, [] { return true; }, {std::chrono::hours(1), 10});
    // The reader is held before the thread starts, so nothing drains the backlog while it fills.
    readers.beginRead();
    inserter.start();
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(inserter.queueRow(row(i, "D", 0), 1));
    // The eleventh row exceeds the limit of 10 and is refused and counted, not queued.
    EXPECT_FALSE(inserter.queueRow(row(10, "D", 0), 1));
    EXPECT_EQ(inserter.refusedRows(), 1u);
    EXPECT_TRUE(log.contains("The index backlog is full")) << log.all();
    // Once the reader leaves, stop commits all ten accepted rows.
    readers.endRead();
    inserter.stop();
    EXPECT_EQ(times().size(), 10u);
}

} // namespace

namespace {

// The index lies in a directory that does not exist and no schema is prepared, so every commit
// fails.
TEST(dvrIndexThreadsWithoutIndex, RowsThatCannotBeWrittenWaitAndAStopGivesThemUpInTime) {
    dvrTemporaryDirectory directory;
    dvrReaderCount readers;
    std::mutex statementLock;
    dvrCapturedLog log;
    dvrInserterThread inserter(directory.file("missing/index.db"), readers, statementLock, [] { return true; },
                               {std::chrono::hours(1), 1000, std::chrono::milliseconds(100)});
    inserter.start();
    dvrIndexRow row;
    row.partition = "D";
    inserter.queueRow(row, 1);
    EXPECT_FALSE(inserter.flush([] { return true; })); // the caller's give-up ends the wait
    EXPECT_EQ(inserter.queued(), 1u);
    inserter.stop(); // ends: the stop budget is a tenth of a second
    EXPECT_TRUE(log.contains("The index cannot be written")) << log.all();
    EXPECT_TRUE(log.contains("could not be written before the stop")) << log.all();
}

} // namespace
