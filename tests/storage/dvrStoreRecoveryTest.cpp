#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/dvrDriveTable.h"
#include "storage/dvrFileSystem.h"
#include "storage/dvrIndexSchema.h"
#include "storage/dvrReaderCount.h"
#include "storage/dvrRecordReader.h"
#include "storage/dvrReleasedPages.h"
#include "storage/scan/dvrIndexScanThread.h"
#include "storage/scan/dvrRecordIndexer.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrIndexOutage.h"
#include "tests/support/storage/dvrStorageTestSupport.h"
#include "tests/support/storage/dvrWrappedStore.h"

// A store whose index is lost or damaged after recording: the page files still hold every record,
// and the recorder must find its place and its recordings from them.
namespace {

using Store = dvrWrappedStore;

class dvrStoreRecoveryTest : public ::testing::Test {
protected:
    // Every row read back against its record: the rows whose frame data is the test frame.
    std::size_t readableRows() const {
        dvrDriveTable table;
        table.load(dir().file("mirdal.drv"), dir().path());
        dvrRecordReader reader(table.drives());
        std::size_t good = 0;
        for (const dvrIndexRow& row : readAllRows(store().indexPath())) {
            std::vector<std::uint8_t> data;
            good += reader.readLogged(row, data) &&
                    data == makeTestFrame(row.bytes, static_cast<std::uint32_t>(row.time)).data;
        }
        return good;
    }
    // "D0:20252" for each row, in the order of their places.
    std::set<std::string> places() const {
        std::set<std::string> result;
        for (const dvrIndexRow& row : readAllRows(store().indexPath()))
            result.insert(row.partition + std::to_string(row.page) + ":" + std::to_string(row.offset));
        return result;
    }

    // Kills a process that records the frames [from, to) once waitFor says so; its index is left
    // as the kill left it.
    void recordAndKill(std::uint32_t from, std::uint32_t to, std::chrono::milliseconds batchInterval,
                       const std::function<bool(dvrFileSystem&)>& waitFor) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto recording = store().open(batchInterval);
            Store::record(*recording, from, to);
            eventually([&] { return waitFor(*recording); });
            ::raise(SIGKILL);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }

    dvrTemporaryDirectory& dir() const { return *directory_; }
    Store& store() const { return *store_; }
    void renew() {
        directory_ = std::make_unique<dvrTemporaryDirectory>();
        store_ = std::make_unique<Store>(directory_->path());
    }

    std::unique_ptr<dvrTemporaryDirectory> directory_;
    std::unique_ptr<Store> store_;
};

void removeIndex(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::remove((path + suffix).c_str());
}

void garble(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(0, std::ios::end);
    const std::streamoff size = file.tellp();
    std::string junk(static_cast<std::size_t>(size - 4096), '\x5a');
    file.seekp(4096);
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST_F(dvrStoreRecoveryTest, LostOrDamagedIndexResumesAfterTheNewestRecordAndIndexesThePageFilesAgain) {
    struct Case {
        const char* name;
        // Records, then leaves the index as the damage left it.
        std::function<void()> damage;
        const char* logged;
    } cases[] = {
        {"index deleted",
         [this] {
             Store::record(*store().open());
             removeIndex(store().indexPath());
         },
         "so recording resumes there"},
        {"index garbled",
         [this] {
             Store::record(*store().open());
             garble(store().indexPath());
         },
         "\"mirdal-storage rebuild "},
        {"killed, then its journal lost",
         [this] {
             // Its rows sit in the write-ahead journal, which goes.
             recordAndKill(0, Store::recorded, std::chrono::milliseconds(50), [this](dvrFileSystem&) {
                 return readAllRows(store().indexPath()).size() == Store::surviving;
             });
             std::remove((store().indexPath() + "-wal").c_str());
             std::remove((store().indexPath() + "-shm").c_str());
         },
         "so recording resumes there"},
    };
    for (const Case& c : cases) {
        renew();
        c.damage();
        ASSERT_EQ(store().intactFrames(), Store::surviving) << c.name;
        dvrCapturedLog log;
        {
            auto recording = store().open();
            ASSERT_TRUE(recording) << c.name;
            EXPECT_EQ(recording->startPosition(), (dvrWritePosition{0, 0, Store::newestEnd})) << c.name << "\n"
                                                                                             << log.all();
            Store::add(*recording, 5000);
            EXPECT_TRUE(eventually([&] { return !recording->indexingPageFiles(); })) << c.name;
        }
        EXPECT_TRUE(log.contains(c.logged)) << c.name << "\n" << log.all();
        EXPECT_TRUE(log.contains("the index is complete again")) << c.name << "\n" << log.all();
        EXPECT_EQ(store().intactFrames(), Store::surviving) << c.name;
        EXPECT_TRUE(store().holds(0, Store::newestEnd, 5000)) << c.name;
        EXPECT_EQ(readAllRows(store().indexPath()).size(), Store::surviving + 1) << c.name;
        EXPECT_EQ(readableRows(), Store::surviving + 1) << c.name;
    }
    if (HasFailure())
        return;
    // The index is whole again: the next start finds nothing to do.
    dvrCapturedLog log;
    EXPECT_FALSE(store().open()->indexingPageFiles());
    EXPECT_FALSE(log.contains("[FS] Indexing")) << log.all();
}

TEST_F(dvrStoreRecoveryTest, KilledRecorderResumesAfterTheRecordsItHadNotIndexedAndIndexesThem) {
    renew();
    Store::record(*store().open(), 0, 20);
    // The second run is killed before all its rows are committed.
    recordAndKill(20, Store::recorded, std::chrono::hours(1),
                  [](dvrFileSystem& recording) { return recording.storedFrames() == Store::recorded - 20; });
    ASSERT_NE(readPointer(store().indexPath()), "D:0:" + std::to_string(Store::newestEnd))
        << "every row was committed before the kill";
    dvrCapturedLog log;
    {
        auto recording = store().open();
        EXPECT_EQ(recording->startPosition(), (dvrWritePosition{0, 0, Store::newestEnd})) << log.all();
        Store::add(*recording, 5000);
        EXPECT_TRUE(eventually([&] { return !recording->indexingPageFiles(); }));
    }
    EXPECT_TRUE(log.contains("records behind the stored write position")) << log.all();
    EXPECT_EQ(store().intactFrames(), Store::surviving);
    EXPECT_TRUE(store().holds(0, Store::newestEnd, 5000));
    EXPECT_EQ(readableRows(), Store::surviving + 1);
}

TEST_F(dvrStoreRecoveryTest, IndexingCutShortStartsAgainAndGivesTheSameRows) {
    renew();
    Store::record(*store().open());
    const std::set<std::string> before = places();
    ASSERT_EQ(before.size(), Store::surviving);
    // What a stop in the middle of indexing leaves behind.
    ASSERT_TRUE(runSql(store().indexPath(), "INSERT INTO Pointer (id, type) VALUES (1, 'index_scan')"));
    dvrCapturedLog log;
    {
        auto recording = store().open();
        EXPECT_TRUE(eventually([&] { return !recording->indexingPageFiles(); }));
    }
    EXPECT_TRUE(log.contains("did not finish last time")) << log.all();
    EXPECT_EQ(places(), before);
    EXPECT_EQ(readableRows(), Store::surviving);
}

TEST_F(dvrStoreRecoveryTest, RecordingOverPageFilesBeingIndexedLeavesNoRowOfAnOverwrittenRecord) {
    renew();
    Store::record(*store().open());
    removeIndex(store().indexPath());
    {
        // Once round the ring while the old records are being indexed.
        auto recording = store().open();
        for (std::uint32_t i = 0; i < 40; ++i)
            Store::add(*recording, 5000 + i);
        EXPECT_TRUE(eventually([&] { return !recording->indexingPageFiles(); }));
    }
    // Pages 1 and 2 and the start of page 0 hold the new frames; the release of page 0 took the
    // rows of the rest of it.
    EXPECT_EQ(readAllRows(store().indexPath()).size(), 2 * Store::perPage + 6);
    EXPECT_EQ(readableRows(), 2 * Store::perPage + 6);
}

// Another program (a backup, the sqlite3 command) holds the index while the page files are being
// indexed: the indexing waits for it without holding the store's statement lock, which the writer
// and the deleter need, and without giving the work up; a stop meanwhile ends at once.
TEST_F(dvrStoreRecoveryTest, IndexingWaitsForAnotherProgramsLockAndLeavesTheStoreFree) {
    for (const bool stopWhileHeld : {false, true}) {
        SCOPED_TRACE(stopWhileHeld ? "stopped while the index is held" : "the index is let go");
        renew();
        Store::record(*store().open());
        removeIndex(store().indexPath());
        ASSERT_TRUE(dvrIndexSchema::prepare(store().indexPath()));
        ASSERT_TRUE(runSql(store().indexPath(), "INSERT INTO Pointer (id, type) VALUES (1, 'index_scan')"));
        dvrIndexOutage holder(dvrIndexOutage::Kind::lockedByAnotherProgram, dir().path());
        if (!holder.ready())
            GTEST_SKIP() << holder.reason();
        ASSERT_EQ(holder.indexPath(), store().indexPath());
        ASSERT_TRUE(holder.begin());

        dvrDriveTable table;
        ASSERT_TRUE(table.load(dir().file("mirdal.drv"), dir().path()));
        dvrDriveRing ring(table.drives(), Store::pageFileSize);
        const dvrWritePosition position{0, 0, Store::newestEnd};
        dvrReaderCount readers;
        std::mutex storageStatementLock;
        dvrReleasedPages released;
        dvrCapturedLog log;
        dvrIndexScanThread scan(store().indexPath(), ring, dvrRecordIndexer::wholeStore(ring, position),
                                {readers, storageStatementLock, released});
        scan.start();
        ASSERT_TRUE(eventually([&] { return log.contains("[FS] Indexing the records of"); })) << log.all();
        // Six seconds, inside the index's own 10 s busy wait, which the old indexing spent holding the
        // statement lock and then gave the work up.
        const auto soon = [](const std::atomic<bool>& done) {
            for (int look = 0; look < 600 && !done.load(); ++look)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return done.load();
        };
        std::atomic<bool> taken{false};
        std::thread taker([&] {
            std::lock_guard<std::mutex> guard(storageStatementLock);
            taken = true;
        });
        EXPECT_TRUE(soon(taken)) << "the indexing holds the statement lock while it waits";
        EXPECT_TRUE(eventually([&] { return log.contains("Another program holds the index"); })) << log.all();

        if (stopWhileHeld) {
            std::atomic<bool> stopped{false};
            std::thread stopper([&] {
                scan.stop();
                stopped = true;
            });
            EXPECT_TRUE(soon(stopped)) << "the stop waited for the other program";
            holder.end();
            stopper.join();
            taker.join();
            EXPECT_FALSE(scan.finished());
            EXPECT_TRUE(log.contains("it starts again at the next start")) << log.all();
            continue;
        }
        taker.join();
        EXPECT_FALSE(scan.finished());
        holder.end();
        EXPECT_TRUE(eventually([&] { return scan.finished(); })) << log.all();
        EXPECT_TRUE(log.contains("The index is free again")) << log.all();
        EXPECT_FALSE(log.contains("page files left")) << log.all();
        EXPECT_EQ(readableRows(), Store::surviving);
    }
}

} // namespace
