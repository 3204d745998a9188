#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDriveTable.h"
#include "storage/dvrFileSystem.h"
#include "storage/dvrIndexSchema.h"
#include "storage/dvrRecordReader.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrIndexOutage.h"
#include "tests/support/storage/dvrStorageTestSupport.h"
#include "tools/storage/dvrStorageCheck.h"

// The index stops taking writes for a while (its disk is full, or another program holds its
// lock) while frames keep coming: nothing stored may become unfindable, nothing may be written
// over rows that still point at it, and a stop must not wait for the index for ever.
namespace {

using Kind = dvrIndexOutage::Kind;

class dvrIndexOutageTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        outage = std::make_unique<dvrIndexOutage>(GetParam(), directory.path());
        if (!outage->ready())
            GTEST_SKIP() << outage->reason();
        // The page files lie on drive E; the index, as always, in drive d's capture directory.
        directory.write("mirdal.drv", description);
    }

    std::unique_ptr<dvrFileSystem> open(std::size_t backlog = 200000) {
        dvrFileSystem::Options options;
        options.pageFileSize = 300000; // two records of 100,252 bytes or 226 of 1,252 bytes
        options.inserter.batchInterval = std::chrono::milliseconds(50);
        options.inserter.maximumQueuedRows = backlog;
        options.stopBudget = std::chrono::seconds(1);
        return dvrFileSystem::open(directory.file("mirdal.drv"), directory.path(), options);
    }

    static void add(dvrFileSystem& store, const dvrTestFrame& frame) {
        while (!store.addFrame(frame.record, frame.data.data(), frame.data.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    std::vector<dvrIndexRow> rows() const { return readAllRows(outage->indexPath()); }

    // "E0:100252" for each row.
    std::vector<std::string> positions() const {
        std::vector<std::string> result;
        for (const dvrIndexRow& row : rows())
            result.push_back(row.partition + std::to_string(row.page) + ":" + std::to_string(row.offset));
        return result;
    }

    // Rows whose record is still the frame they describe.
    std::size_t readableRows() const {
        dvrDriveTable table;
        table.parse(description, directory.path());
        dvrRecordReader reader(table.drives());
        std::size_t good = 0;
        for (const dvrIndexRow& row : rows()) {
            std::vector<std::uint8_t> data;
            good += reader.readLogged(row, data) ? 1 : 0;
        }
        return good;
    }

    dvrStorageCheck::Result check() const {
        std::ostringstream report;
        auto result = dvrStorageCheck::run(directory.path(), report);
        EXPECT_EQ(result.mismatches, 0u) << report.str();
        return result;
    }

    const std::string description = "E\n2\n";
    dvrTemporaryDirectory directory;
    std::unique_ptr<dvrIndexOutage> outage;
};

TEST_P(dvrIndexOutageTest, RowsWaitThroughTheOutageAndAFullBacklogStopsTakingFrames) {
    // More than the recording queue holds, so the queue drains into it once the index is back.
    constexpr std::size_t backlog = 150;
    dvrCapturedLog log;
    std::uint32_t sent = 0;
    auto offer = [&](dvrFileSystem& store) {
        const dvrTestFrame frame = makeTestFrame(1000, 1000 + sent);
        const bool taken = store.addFrame(frame.record, frame.data.data(), frame.data.size());
        sent += taken ? 1 : 0;
        return taken;
    };
    {
        auto store = open(backlog);
        while (sent < 10)
            offer(*store) || (std::this_thread::sleep_for(std::chrono::milliseconds(5)), true);
        ASSERT_TRUE(eventually([&] { return rows().size() == 10; }));
        ASSERT_TRUE(outage->begin());
        // Frames keep coming: the writer stores one backlog of them and takes no more, so the
        // recording queue fills and refuses.
        while (sent < 1000 && !(store->storedFrames() >= 10 + backlog &&
                                store->queuedFrames() == dvrFrameQueue::capacity))
            offer(*store) || (std::this_thread::sleep_for(std::chrono::milliseconds(1)), true);
        EXPECT_LT(sent, 1000u) << "the writer never stopped taking frames";
        const std::uint64_t refusedBefore = store->refusedFrames();
        EXPECT_FALSE(offer(*store));
        EXPECT_EQ(store->refusedFrames(), refusedBefore + 1);
        ASSERT_TRUE(eventually([&] { return store->failedIndexCommits() >= 3; }));
        const std::size_t committed = rows().size();
        EXPECT_EQ(store->storedFrames(), committed + backlog);
        // The pointer never passes a record whose row is not committed.
        EXPECT_EQ(readPointer(outage->indexPath()), "E:0:" + std::to_string(committed * 1252));
        outage->end();
        ASSERT_TRUE(eventually([&] { return store->storedFrames() == sent && rows().size() == sent; }))
            << store->storedFrames() << " stored, " << rows().size() << " indexed, " << sent << " taken";
    }
    EXPECT_EQ(check().rows, sent);
    EXPECT_EQ(log.count("[DB] The index cannot be written"), 1u) << log.all();
    EXPECT_EQ(log.count("[DB] Indexing works again"), 1u) << log.all();
    EXPECT_EQ(log.count("[FS] The index backlog is full"), 1u) << log.all();
}

TEST_P(dvrIndexOutageTest, PageWhoseRowsCannotBeReleasedIsNotWrittenUntilTheyAre) {
    dvrCapturedLog log;
    {
        auto store = open();
        for (std::uint32_t i = 0; i < 4; ++i) // E0:0, E0:100252, E1:0, E1:100252
            add(*store, makeTestFrame(100000, 1 + i));
        ASSERT_TRUE(eventually([&] { return rows().size() == 4; }));
        ASSERT_TRUE(outage->begin());
        add(*store, makeTestFrame(100000, 5)); // belongs at E0:0, whose rows cannot go
        ASSERT_TRUE(eventually([&] { return log.contains("could not be removed"); })) << log.all();
        EXPECT_EQ(store->storedFrames(), 4u);
        EXPECT_EQ(readableRows(), 4u);
        outage->end();
        ASSERT_TRUE(eventually([&] { return store->storedFrames() == 5; }));
    }
    EXPECT_EQ(positions(), (std::vector<std::string>{"E1:0", "E1:100252", "E0:0"}));
    EXPECT_EQ(check().rows, 3u);
    EXPECT_EQ(log.count("could not be removed"), 1u) << log.all();
    EXPECT_EQ(log.count("are removed again"), 1u) << log.all();
}

TEST_P(dvrIndexOutageTest, StopDuringTheOutageEndsWithinItsBudgetAndKeepsTheRecords) {
    dvrCapturedLog log;
    {
        auto store = open();
        add(*store, makeTestFrame(1000, 1));
        add(*store, makeTestFrame(1000, 2));
        ASSERT_TRUE(eventually([&] { return rows().size() == 2; }));
        ASSERT_TRUE(outage->begin());
        for (std::uint32_t i = 3; i <= 7; ++i)
            add(*store, makeTestFrame(1000, i));
        ASSERT_TRUE(eventually([&] { return store->storedFrames() == 7; }));
        const auto stopping = std::chrono::steady_clock::now();
        store.reset();
        // Generous against the budget of one second; the index would never have let it end.
        EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(10));
    }
    EXPECT_TRUE(log.contains("before the stop")) << log.all();
    outage->end();
    EXPECT_EQ(rows().size(), 2u);
    // The next start finds the records the index did not take and writes behind them.
    auto store = open();
    EXPECT_EQ(store->startPosition(), (dvrWritePosition{0, 0, 7 * 1252}));
}

INSTANTIATE_TEST_SUITE_P(Outages, dvrIndexOutageTest, ::testing::Values(Kind::diskFull, Kind::lockedByAnotherProgram),
                         [](const ::testing::TestParamInfo<Kind>& info) { return dvrIndexOutage::name(info.param); });

TEST(dvrIndexLock, StatementWaitingForAnotherProgramsLockLeavesEveryOtherStatementFree) {
    dvrTemporaryDirectory directory;
    dvrIndexOutage holder(Kind::lockedByAnotherProgram, directory.path());
    if (!holder.ready())
        GTEST_SKIP() << holder.reason();
    std::filesystem::create_directories(directory.file("drives/d/capture"));
    ASSERT_TRUE(dvrIndexSchema::prepare(holder.indexPath()));
    ASSERT_TRUE(runSql(holder.indexPath(), "INSERT INTO Pointer (id, type) VALUES (0, 'record_store')"));
    ASSERT_TRUE(holder.begin());
    dvrDB_sqlite writer(holder.indexPath());
    writer.setBusyWait(std::chrono::seconds(60));
    std::atomic<bool> done{false};
    bool began = false;
    std::thread waiting([&] {
        began = writer.run("BEGIN IMMEDIATE", {});
        done = true;
    });
    // Playback's statements on their own connections go on while the writer waits for the lock.
    for (int query = 0; query < 20; ++query) {
        EXPECT_EQ(readPointer(holder.indexPath()), ":0:0");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(done.load()) << "the writer gave up while the lock was held";
    holder.end();
    waiting.join();
    EXPECT_TRUE(began);
    writer.run("ROLLBACK", {});
}

} // namespace
