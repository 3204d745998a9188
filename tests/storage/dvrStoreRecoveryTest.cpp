#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "storage/dvrFileSystem.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

// A store whose index is lost or damaged after recording: the page files still hold every record,
// and the recorder must find its place from them instead of starting again at the first page file.
namespace {

constexpr std::uint64_t smallPage = 300000; // records end at 283,616 at the latest
constexpr std::size_t frameSize = 20000;    // 20,252-byte records, 14 to a page file
constexpr std::uint32_t recordLength = 252 + frameSize;
constexpr std::uint32_t firstTime = 1000;
const std::string description = "D\n3\n";

class dvrStoreRecoveryTest : public ::testing::Test {
protected:
    std::unique_ptr<dvrFileSystem> open(std::chrono::milliseconds batchInterval = std::chrono::hours(1)) {
        dir().write("mirdal.drv", description);
        dvrFileSystem::Options options;
        options.pageFileSize = smallPage;
        options.inserter.batchInterval = batchInterval;
        options.clock = [] { return std::int64_t{1700000000}; };
        return dvrFileSystem::open(dir().file("mirdal.drv"), dir().path(), options);
    }

    static void add(dvrFileSystem& store, std::uint32_t time) {
        const dvrTestFrame frame = makeTestFrame(frameSize, time);
        while (!store.addFrame(frame.record, frame.data.data(), frame.data.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // Frames firstTime, firstTime + 1, ... : three page files, then the first one again up to
    // the middle, so the newest record is followed by older ones of the first pass.
    static constexpr std::uint32_t recorded = 50;
    static constexpr std::uint32_t newestEnd = (recorded - 3 * 14) * recordLength;
    void record(dvrFileSystem& store) {
        for (std::uint32_t i = 0; i < recorded; ++i)
            add(store, firstTime + i);
    }

    std::string indexPath() const { return dir().file("drives/d/capture/index.db"); }
    std::string pagePath(std::uint32_t page) const {
        char name[32];
        std::snprintf(name, sizeof name, "drives/d/capture/mrd%04u.tt", page);
        return dir().file(name);
    }

    // The data of the record at the place, when it is the test frame of that time.
    bool holds(std::uint32_t page, std::uint32_t offset, std::uint32_t time) const {
        std::ifstream file(pagePath(page), std::ios::binary);
        std::vector<char> bytes(recordLength);
        file.seekg(offset);
        if (!file.read(bytes.data(), recordLength))
            return false;
        const dvrTestFrame frame = makeTestFrame(frameSize, time);
        return std::equal(frame.data.begin(), frame.data.end(), reinterpret_cast<std::uint8_t*>(bytes.data()) + 252);
    }
    // Every frame of the first recording that its second pass over page 0 left alone.
    std::size_t survivingFrames() const {
        std::size_t count = 0;
        for (std::uint32_t i = 14; i < recorded; ++i)
            count += holds((i / 14) % 3, (i % 14) * recordLength, firstTime + i);
        return count;
    }

    dvrTemporaryDirectory& dir() const { return *directory_; }
    void renew() { directory_ = std::make_unique<dvrTemporaryDirectory>(); }

    std::unique_ptr<dvrTemporaryDirectory> directory_ = std::make_unique<dvrTemporaryDirectory>();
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

TEST_F(dvrStoreRecoveryTest, LostOrDamagedIndexResumesAfterTheNewestRecord) {
    struct Case {
        const char* name;
        // Records, then leaves the index as the damage left it.
        std::function<void()> damage;
    } cases[] = {
        {"index deleted",
         [this] {
             record(*open());
             removeIndex(indexPath());
         }},
        {"index garbled",
         [this] {
             record(*open());
             garble(indexPath());
         }},
        {"killed, then its journal lost",
         [this] {
             // The kill needs a process of its own; its rows sit in the write-ahead journal.
             const pid_t child = ::fork();
             ASSERT_GE(child, 0);
             if (child == 0) {
                 auto store = open(std::chrono::milliseconds(50));
                 record(*store);
                 eventually([&] { return readAllRows(indexPath()).size() == 36; });
                 ::raise(SIGKILL);
             }
             int status = 0;
             ::waitpid(child, &status, 0);
             ASSERT_TRUE(WIFSIGNALED(status));
             std::remove((indexPath() + "-wal").c_str());
             std::remove((indexPath() + "-shm").c_str());
         }},
    };
    for (const Case& c : cases) {
        renew();
        c.damage();
        ASSERT_EQ(survivingFrames(), recorded - 14u) << c.name;
        dvrCapturedLog log;
        {
            auto store = open();
            ASSERT_TRUE(store) << c.name;
            EXPECT_EQ(store->startPosition(), (dvrWritePosition{0, 0, newestEnd})) << c.name << "\n" << log.all();
            add(*store, 5000);
        }
        EXPECT_TRUE(log.contains("so recording resumes there")) << c.name << "\n" << log.all();
        EXPECT_EQ(survivingFrames(), recorded - 14u) << c.name;
        EXPECT_TRUE(holds(0, newestEnd, 5000)) << c.name;
    }
}

TEST_F(dvrStoreRecoveryTest, KilledRecorderResumesAfterTheRecordsItHadNotIndexed) {
    {
        auto store = open();
        for (std::uint32_t i = 0; i < 20; ++i)
            add(*store, firstTime + i);
    }
    // The second run is killed before its rows are committed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto store = open();
        for (std::uint32_t i = 20; i < recorded; ++i)
            add(*store, firstTime + i);
        eventually([&] { return store->storedFrames() == recorded - 20; });
        ::raise(SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string pointer = readPointer(indexPath());
    ASSERT_NE(pointer, "D:0:" + std::to_string(newestEnd)) << "every row was committed before the kill";
    dvrCapturedLog log;
    {
        auto store = open();
        EXPECT_EQ(store->startPosition(), (dvrWritePosition{0, 0, newestEnd})) << log.all();
        add(*store, 5000);
    }
    EXPECT_TRUE(log.contains("records behind the stored write position")) << log.all();
    EXPECT_EQ(survivingFrames(), recorded - 14u);
    EXPECT_TRUE(holds(0, newestEnd, 5000));
}

} // namespace
