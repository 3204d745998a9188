/*
 * Checks the recording store end to end. Each test writes a drive description into a temporary
 * settings directory, opens a store with 300,000-byte page files and a fixed clock, and adds
 * synthetic frames. It then reads the index database back as drive/page/offset positions and
 * rereads each record against a freshly built frame. The tests cover placement at the page limit,
 * wrapping and pruning of reused page files, status figures, restart from the pointer or from the
 * newest record, and damaged pointers. They also cover page files or roots that cannot be used,
 * failed writes, 32-bit times, a missing description and a page file deleted during recording.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

#include "storage/dvrDBQuery_minutes.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDriveTable.h"
#include "storage/dvrFileSystem.h"
#include "storage/dvrRecordReader.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

// Seconds in a day, used to set the fixed clock relative to frame times.
constexpr std::int64_t day = 86400;
constexpr std::uint64_t smallPage = 300000; // records end at 283,616 at the latest

class dvrFileSystemTest : public ::testing::Test {
protected:
    // The clock always returns `now`, which the pruning compares against frame ages. The hour-long
    // default batch interval means rows are committed when the store stops, unless a test passes a
    // shorter interval.
    std::unique_ptr<dvrFileSystem> open(const std::string& description, std::int64_t now = 1700000000,
                                        std::chrono::milliseconds batchInterval = std::chrono::hours(1)) {
        dir().write("mirdal.drv", description);
        dvrFileSystem::Options options;
        options.pageFileSize = smallPage;
        options.inserter.batchInterval = batchInterval;
        options.clock = [now] { return now; };
        return dvrFileSystem::open(dir().file("mirdal.drv"), dir().path(), options);
    }

    std::string indexPath() const { return dir().path() + "/drives/d/capture/index.db"; }

    // `addFrame` can refuse a frame, so it is retried every 5 ms until accepted.
    static void add(dvrFileSystem& store, const dvrTestFrame& frame) {
        while (!store.addFrame(frame.record, frame.data.data(), frame.data.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // "D0:0" for each row: drive, page and offset.
    std::vector<std::string> positions() const {
        std::vector<std::string> result;
        for (const dvrIndexRow& row : readAllRows(indexPath()))
            result.push_back(row.partition + std::to_string(row.page) + ":" + std::to_string(row.offset));
        return result;
    }

    // Every row read back against its record; the number of rows that match.
    std::size_t readableRows(const std::string& description) const {
        // The drive table is parsed from the same description against the same directory, so the
        // reader finds the page files the store wrote.
        dvrDriveTable table;
        table.parse(description, dir().path());
        dvrRecordReader reader(table.drives());
        std::size_t good = 0;
        for (const dvrIndexRow& row : readAllRows(indexPath())) {
            std::vector<std::uint8_t> data;
            dvrStoredRecord::Parsed parsed;
            std::string reason;
            // A row counts only if its record reads and its data equals a frame rebuilt from the
            // row's size, time, milliseconds, device and input.
            if (reader.read(row, parsed, &data, reason) &&
                data == makeTestFrame(row.bytes, static_cast<std::uint32_t>(row.time), row.milliseconds, row.device,
                                      row.input)
                            .data)
                ++good;
        }
        return good;
    }

    // The directory is held through a pointer so that `renew` can give each table case an empty
    // store.
    dvrTemporaryDirectory& dir() const { return *directory_; }
    // A fresh store for the next case of a table.
    void renew() { directory_ = std::make_unique<dvrTemporaryDirectory>(); }

    std::unique_ptr<dvrTemporaryDirectory> directory_ = std::make_unique<dvrTemporaryDirectory>();
};

TEST_F(dvrFileSystemTest, FramesAreStoredIndexedAndReadBack) {
    const std::string description = "D\n2\n";
    {
        auto store = open(description);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->startPosition(), (dvrWritePosition{0, 0, 0}));
        EXPECT_EQ(readPointer(indexPath()), "D:0:0"); // made at start on an empty store
        // Frame i has 100 + i bytes of data, second 1000 + i/25, milliseconds (i%25)*40, device 1
        // and input i%4.
        for (std::uint32_t i = 0; i < 300; ++i)
            add(*store, makeTestFrame(100 + i, 1000 + i / 25, (i % 25) * 40, 1, i % 4));
    } // stop: every queued frame is written and every row committed
    auto rows = readAllRows(indexPath());
    ASSERT_EQ(rows.size(), 300u);
    std::int64_t offset = 0;
    for (std::uint32_t i = 0; i < 300; ++i) {
        EXPECT_EQ(rows[i].offset, offset);
        EXPECT_EQ(rows[i].flags, 0x8001u);
        EXPECT_EQ(rows[i].codec, "MJPG");
        // Each record is a 252-byte header plus its data, so frame 0 lies at 0 and frame 1 at 352.
        offset += 252 + 100 + i;
    }
    // The pointer is written as drive:page:offset and names the end of the last record.
    EXPECT_EQ(readPointer(indexPath()), "D:0:" + std::to_string(offset));
    EXPECT_EQ(readableRows(description), 300u);
}

TEST_F(dvrFileSystemTest, RecordEndingAtTheLimitStaysAndOneByteMoreMovesOn) {
    // 200,252 + 252 + 83,112 ends exactly at 533,708,800's small-page counterpart 283,616.
    struct Case {
        std::size_t second;
        std::string secondAt;
    } cases[] = {{83112, "D0:200252"}, {83113, "D1:0"}};
    for (const Case& c : cases) {
        renew();
        {
            auto store = open("D\n3\n");
            add(*store, makeTestFrame(200000, 1));
            add(*store, makeTestFrame(c.second, 2));
        }
        EXPECT_EQ(positions(), (std::vector<std::string>{"D0:0", c.secondAt}));
    }
}

// Each 100,252-byte record pair ends at 200,504, and a third record would end at 300,756, beyond
// the 283,616 limit. So frames 1–2 go to D0, 3–4 to E0 and 5–6 back to D0. The clock decides only
// which message is logged: D0 is reused and its rows are pruned in both cases.
TEST_F(dvrFileSystemTest, WrapsOverDrivesAndPrunesThePageFileItReuses) {
    // Two records of 100,252 bytes fill a small page file.
    struct Case {
        const char* name;
        std::int64_t now;
        const char* logged;
    } cases[] = {{"days old", 1000 + 10 * day, "Deleted old recordings"},
                 {"younger than a day", 1000, "CRITICAL: removing old recordings not done"}};
    for (const Case& c : cases) {
        renew();
        const std::string description = "D\n1\nE\n1\n";
        dvrCapturedLog log;
        {
            auto store = open(description, c.now);
            for (std::uint32_t i = 0; i < 6; ++i)
                add(*store, makeTestFrame(100000, 1000 + i));
        }
        // The first two frames' rows went when D0 was reused; rows never outlive their records.
        EXPECT_EQ(positions(), (std::vector<std::string>{"E0:0", "E0:100252", "D0:0", "D0:100252"})) << c.name;
        EXPECT_EQ(readableRows(description), 4u) << c.name;
        EXPECT_TRUE(log.contains(c.logged)) << c.name << ": " << log.all();
    }
}

// The figures the status shows follow the index without asking it: rows committed, rows the
// pruning took, the oldest and newest recording, across a restart too.
TEST_F(dvrFileSystemTest, StatusFiguresFollowTheIndexThroughPruningAndRestart) {
    const std::string description = "D\n1\nE\n1\n";
    // -2 is never reported, because "none" is printed whenever a getter returns false.
    auto indexFigures = [&](const dvrFileSystem& store) {
        std::int64_t oldest = -2, newest = -2;
        bool hasOldest = store.oldestRecording(oldest);
        bool hasNewest = store.newestRecording(newest);
        return std::to_string(store.indexRows()) + " rows, oldest " + (hasOldest ? std::to_string(oldest) : "none") +
               ", newest " + (hasNewest ? std::to_string(newest) : "none");
    };
    const std::string firstPage = dir().path() + "/drives/d/capture/mrd0000.tt";
    // Frames far enough apart that a restart never takes older ones for unindexed newer ones.
    auto frame = [](std::uint32_t i) { return makeTestFrame(100000, 1000 + 100 * i); };
    {
        auto store = open(description);
        ASSERT_TRUE(store);
        EXPECT_EQ(indexFigures(*store), "0 rows, oldest none, newest none");
        EXPECT_EQ(store->currentPageFile(), firstPage);
        // Two frames fill a page file: the fifth frame reuses D0, whose two rows go first.
        for (std::uint32_t i = 0; i < 5; ++i)
            add(*store, frame(i));
        ASSERT_TRUE(eventually([&] { return store->storedFrames() == 5; }));
        EXPECT_EQ(store->currentPageFile(), firstPage);
        // Committed before the pruning: the two rows of E0 are left; the fifth waits for its batch.
        EXPECT_EQ(readAllRows(indexPath()).size(), 2u);
        EXPECT_EQ(indexFigures(*store), "2 rows, oldest 1200, newest 1400");
        add(*store, frame(5));
        ASSERT_TRUE(eventually([&] { return store->storedFrames() == 6; }));
        EXPECT_EQ(indexFigures(*store), "2 rows, oldest 1200, newest 1500");
    }
    // After a restart the figures start from the index as the start left it.
    auto store = open(description);
    ASSERT_TRUE(store);
    EXPECT_EQ(readAllRows(indexPath()).size(), 4u);
    // On restart the figures are read from the committed index: rows 1200 to 1500, and writing
    // continues in D0.
    EXPECT_EQ(indexFigures(*store), "4 rows, oldest 1200, newest 1500");
    EXPECT_EQ(store->currentPageFile(), firstPage);
}

TEST_F(dvrFileSystemTest, RestartResumesAtThePointer) {
    {
        auto store = open("D\n2\n");
        for (std::uint32_t i = 0; i < 3; ++i)
            add(*store, makeTestFrame(1000, i));
    }
    {
        // The letter is matched without regard to case, but new rows take the case the description
        // gives, hence "d0:3756" among "D" rows.
        auto store = open("d\n2\n"); // the letter matches without regard to case
        // Three records of 1000 + 252 bytes end at 3 × 1252 = 3756.
        EXPECT_EQ(store->startPosition(), (dvrWritePosition{0, 0, 3 * 1252}));
        add(*store, makeTestFrame(1000, 3));
    }
    EXPECT_EQ(positions(), (std::vector<std::string>{"D0:0", "D0:1252", "D0:2504", "d0:3756"}));
    EXPECT_EQ(readableRows("D\n2\n"), 4u);
}

// With no pointer row, the start is the end of the newest record: 1252 + 752 = 2004.
TEST_F(dvrFileSystemTest, WithoutPointerResumesBehindTheNewestRecord) {
    {
        auto store = open("D\n2\n");
        add(*store, makeTestFrame(1000, 1));
        add(*store, makeTestFrame(500, 2));
    }
    ASSERT_TRUE(runSql(indexPath(), "DELETE FROM Pointer"));
    {
        auto store = open("D\n2\n");
        EXPECT_EQ(store->startPosition(), (dvrWritePosition{0, 0, 1252 + 752}));
    }
    EXPECT_EQ(readPointer(indexPath()), "D:0:2004");
    EXPECT_EQ(readableRows("D\n2\n"), 2u);
}

// In each case the store must ignore the damaged pointer, start at 2504 where the two records end,
// keep both rows and log the reason. The new 10-byte record then ends at 2504 + 262 = 2766.
TEST_F(dvrFileSystemTest, DamagedPointerNeitherMovesTheWriterBackNorDropsRows) {
    // Two records, 0 to 2504, then the pointer (or the newest row) is damaged.
    struct Case {
        const char* damage;
        const char* logged;
    } cases[] = {
        {"UPDATE Pointer SET phys_offset = 4294967296 + 1252", "offset 4294968548 lies outside a page file"},
        {"UPDATE Pointer SET phys_fn = 4294967296, phys_offset = 0", "page 4294967296 is not among the 2 page files"},
        {"UPDATE Pointer SET phys_offset = -1", "offset -1 lies outside a page file"},
        {"UPDATE Pointer SET phys_offset = 400000", "offset 400000 lies outside a page file"},
        {"UPDATE Pointer SET phys_offset = 'x'", "its page or offset is not a number"},
        {"UPDATE Pointer SET phys_partition = 'Q', phys_offset = 0", "drive \"Q\" is not in the drive table"},
        {"UPDATE Pointer SET phys_offset = 1252", "index rows lie behind it"},
        {"UPDATE Pointer SET phys_offset = 2000", "the last indexed record of its page file ends at 2504"},
        {"DELETE FROM Pointer; UPDATE Datum SET phys_offset = 4294967296 + 1252 WHERE id = 2",
         "the page files say the newest record ends at D:0+2504"},
    };
    const std::string description = "D\n2\nE\n2\n";
    for (const Case& c : cases) {
        renew();
        {
            auto store = open(description);
            add(*store, makeTestFrame(1000, 1));
            add(*store, makeTestFrame(1000, 2));
        }
        std::string statements = c.damage;
        // The damage text is split on "; " and each statement is run on its own. When no separator
        // is left, erasing to npos empties the string and ends the loop.
        for (std::size_t end; !statements.empty(); statements.erase(0, end == std::string::npos ? end : end + 2)) {
            end = statements.find("; ");
            ASSERT_TRUE(runSql(indexPath(), statements.substr(0, end))) << c.damage;
        }
        dvrCapturedLog log;
        {
            auto store = open(description);
            EXPECT_EQ(store->startPosition(), (dvrWritePosition{0, 0, 2504})) << c.damage << "\n" << log.all();
            add(*store, makeTestFrame(10, 3));
            // Waits until the store no longer reports indexing page files, so its findings are
            // logged before the check.
            EXPECT_TRUE(eventually([&] { return !store->indexingPageFiles(); }));
        }
        EXPECT_TRUE(log.contains(c.logged)) << c.damage << "\n" << log.all();
        EXPECT_EQ(readPointer(indexPath()), "D:0:2766") << c.damage;
        const std::vector<std::string> kept = positions();
        // Compared as a set, so the order in which rows are read back does not matter.
        EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), (std::set<std::string>{"D0:0", "D0:1252", "D0:2504"}))
            << c.damage;
    }
}

// Sets or clears the immutable attribute (as chattr does); false where the file system refuses.
bool setImmutable(const std::string& path, bool on) {
    // Returns false if the file cannot be opened or either ioctl fails. The descriptor is closed
    // whenever it was opened.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool ok = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0;
    if (file >= 0)
        ::close(file);
    return ok;
}

// Page 0 is made unusable, either as a directory or as an immutable file. Five 352-byte records
// then go to D1 at 352-byte steps, on the same drive even when E exists. When the only page file
// is unusable, nothing is stored. In every case, "Could not open file" must be logged exactly
// once.
TEST_F(dvrFileSystemTest, PageFileThatCannotBeOpenedIsPassedOverAndLoggedOnce) {
    struct Case {
        const char* name;
        std::string description;
        bool immutable; // else a directory stands where page 0 should be
        std::vector<std::string> stored;
    } cases[] = {
        {"a directory, one drive", "D\n3\n", false, {"D1:0", "D1:352", "D1:704", "D1:1056", "D1:1408"}},
        {"an immutable file, one drive", "D\n3\n", true, {"D1:0", "D1:352", "D1:704", "D1:1056", "D1:1408"}},
        {"a directory, two drives", "D\n2\nE\n2\n", false, {"D1:0", "D1:352", "D1:704", "D1:1056", "D1:1408"}},
        {"the only page file a directory", "D\n1\n", false, {}},
    };
    for (const Case& c : cases) {
        renew();
        ASSERT_EQ(::mkdir(dir().file("drives").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir().file("drives/d").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(dir().file("drives/d/capture").c_str(), 0755), 0);
        const std::string page = dir().file("drives/d/capture/mrd0000.tt");
        if (c.immutable) {
            dir().write("drives/d/capture/mrd0000.tt", "kept");
            if (!setImmutable(page, true)) {
                // Where the file system refuses the attribute, the case is recorded as failed and
                // the next case runs.
                ADD_FAILURE() << "the immutable attribute cannot be set here";
                continue;
            }
        } else {
            ASSERT_EQ(::mkdir(page.c_str(), 0755), 0);
        }
        dvrCapturedLog log;
        {
            auto store = open(c.description);
            for (std::uint32_t i = 0; i < 5; ++i)
                add(*store, makeTestFrame(100, i));
            ASSERT_TRUE(eventually([&] { return store->storedFrames() + store->lostFrames() == 5; })) << c.name;
        }
        // The attribute is cleared again so the temporary directory can be removed.
        if (c.immutable)
            setImmutable(page, false);
        EXPECT_EQ(positions(), c.stored) << c.name;
        const std::string all = log.all();
        std::size_t lines = 0;
        for (std::size_t at = all.find("Could not open file"); at != std::string::npos;
             at = all.find("Could not open file", at + 1))
            ++lines;
        EXPECT_EQ(lines, 1u) << c.name << "\n" << all;
        EXPECT_TRUE(log.contains(c.stored.empty() ? "No page file can be opened" : "Recording goes on in"))
            << c.name << "\n" << all;
        if (c.immutable) {
            EXPECT_EQ(dir().read("drives/d/capture/mrd0000.tt"), "kept");
        }
    }
}

// An E root that does not exist, or that exists but is neither mounted nor prepared, is passed
// over: the frame goes to D0:0, and no capture directory is made under that root.
TEST_F(dvrFileSystemTest, RootThatIsNotThereIsNotFilled) {
    dvrTemporaryDirectory plain; // exists, but is neither mounted nor prepared with a capture directory
    struct Case {
        std::string root;
        const char* logged;
    } cases[] = {{dir().file("absent"), "does not exist"}, {plain.path(), "is not mounted"}};
    for (const Case& c : cases) {
        renew();
        dvrCapturedLog log;
        {
            auto store = open("E " + c.root + "\n2\nD\n2\n");
            add(*store, makeTestFrame(100, 1));
        }
        EXPECT_EQ(positions(), (std::vector<std::string>{"D0:0"})) << c.root;
        EXPECT_TRUE(log.contains(c.logged)) << log.all();
        struct stat status{};
        EXPECT_NE(::stat((c.root + "/capture").c_str(), &status), 0);
    }
}

TEST_F(dvrFileSystemTest, FailedWriteIsNotIndexedAndRecordingResumes) {
    // A file size limit stands in for a full disk: writes beyond it fail part-way.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    dvrCapturedLog log;
    {
        auto store = open("D\n2\n");
        add(*store, makeTestFrame(60000, 1));
        add(*store, makeTestFrame(60000, 2));
        ASSERT_TRUE(eventually([&] { return store->storedFrames() == 2; }));
        rlimit limited = previous;
        // The first two records end at 120,504. A third would end at 180,756, past the
        // 150,000-byte limit, so it is lost and not indexed. Once the limit is restored, frame 4
        // takes its place at 120,504.
        limited.rlim_cur = 150000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        add(*store, makeTestFrame(60000, 3));
        EXPECT_TRUE(eventually([&] { return store->lostFrames() == 1; }));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
        add(*store, makeTestFrame(60000, 4));
    }
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(positions(), (std::vector<std::string>{"D0:0", "D0:60252", "D0:120504"}));
    auto rows = readAllRows(indexPath());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].time, 4);
    EXPECT_EQ(readableRows("D\n2\n"), 3u);
    EXPECT_TRUE(log.contains("Could not write")) << log.all();
    EXPECT_TRUE(log.contains("goes on")) << log.all();
}

// The times are 2^31 − 1, 2^31 and 2^32 − 1. Each must come back unchanged from both the
// recordings query and the minutes query.
TEST_F(dvrFileSystemTest, TimesAreUnsignedThirtyTwoBitsOnTheWayBack) {
    // The last signed second, the first second after 2038-01-19 03:14:07 UTC, and the last second
    // the format can hold.
    const std::uint32_t times[] = {2147483647u, 2147483648u, 4294967295u};
    {
        auto store = open("D\n2\n");
        for (std::uint32_t time : times)
            add(*store, makeTestFrame(100, time, 999));
    }
    EXPECT_EQ(readableRows("D\n2\n"), 3u);
    dvrDB_sqlite database(indexPath());
    for (std::uint32_t time : times) {
        std::vector<dvrIndexRow> rows;
        // The upper bound is widened to 64 bits so that time + 1 does not wrap at 4294967295.
        ASSERT_TRUE(database.queryFrames(dvrDBQuery_recordings(time, std::int64_t{time} + 1), rows));
        ASSERT_EQ(rows.size(), 1u) << time;
        EXPECT_EQ(rows[0].time, time);
        std::vector<std::uint32_t> minutes;
        EXPECT_TRUE(database.queryTimes(dvrDBQuery_minutes(time, time), minutes));
        EXPECT_EQ(minutes, std::vector<std::uint32_t>{time});
    }
}

TEST_F(dvrFileSystemTest, WithoutDescriptionNothingIsRecorded) {
    dvrCapturedLog log;
    // Without a description file, open returns nothing. A letter without a count also fails, this
    // time as a corrupted file.
    EXPECT_FALSE(dvrFileSystem::open(dir().file("mirdal.drv"), dir().path()));
    EXPECT_TRUE(log.contains("No filesystem found, working in passive mode.")) << log.all();
    dir().write("mirdal.drv", "D\n");
    EXPECT_FALSE(dvrFileSystem::open(dir().file("mirdal.drv"), dir().path()));
    EXPECT_TRUE(log.contains("File system configuration file is corrupted!")) << log.all();
}

TEST_F(dvrFileSystemTest, PageFileDeletedWhileRecordingIsMadeAgainWithEveryRecord) {
    dvrCapturedLog log;
    {
        // A 20 ms batch interval lets the test wait for rows to be committed before deleting page
        // 0.
        auto store = open("D\n2\n", 1700000000, std::chrono::milliseconds(20));
        for (std::uint32_t i = 0; i < 10; ++i)
            add(*store, makeTestFrame(1000, 100 + i));
        ASSERT_TRUE(eventually([&] { return readAllRows(indexPath()).size() == 10; }));
        // Page 0 is deleted while it is still the page being written.
        ASSERT_EQ(::unlink(dir().file("drives/d/capture/mrd0000.tt").c_str()), 0);
        for (std::uint32_t i = 10; i < 20; ++i)
            add(*store, makeTestFrame(1000, 100 + i));
        ASSERT_TRUE(eventually([&] { return readAllRows(indexPath()).size() == 20; }));
        for (std::uint32_t i = 20; i < 25; ++i)
            add(*store, makeTestFrame(1000, 100 + i));
    }
    EXPECT_TRUE(log.contains("was deleted while it was being recorded; it was made again")) << log.all();
    EXPECT_EQ(readAllRows(indexPath()).size(), 25u);
    // All 25 rows, including the ten written before the deletion, must still read back and match
    // their frames.
    EXPECT_EQ(readableRows("D\n2\n"), 25u);
}

} // namespace
