/*
 * Mounts a 1.5 MiB tmpfs, fills most of it, and records 100,000-byte frames on it until writes
 * fail. It then frees the space and checks that recording resumes. The test also checks that the
 * index holds only frames whose records can be read back, that the storage check finds no
 * mismatch, and that the write failure is logged only once for the whole episode. When the mount
 * is refused, the test is skipped rather than failed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "storage/dvrFileSystem.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"
#include "tools/storage/dvrStorageCheck.h"

namespace {

// A small file system of its own that fills up: tmpfs with a size limit.
class dvrSmallDisk {
public:
    // The mkdir result is ignored, and `mounted_` alone decides whether the destructor unmounts,
    // so only a mount this object made is ever undone.
    explicit dvrSmallDisk(std::string path) : path_(std::move(path)) {
        ::mkdir(path_.c_str(), 0755);
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1536k") == 0;
    }
    ~dvrSmallDisk() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(dvrDiskFull, FullDiskLosesNoIndexedFrameAndRecordingComesBackWithSpace) {
    dvrTemporaryDirectory settings;
    const std::string disk = settings.file("disk");
    dvrSmallDisk small(disk);
    if (!small.mounted())
        GTEST_SKIP() << "a size-limited tmpfs cannot be mounted here (needs root or CAP_SYS_ADMIN); "
                        "the file-size-limit test covers failed writes";
    // A filler leaves room for about eight frames.
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        // The filler takes 700 KiB of the 1536 KiB, leaving 856,064 bytes. At 100,252 bytes per
        // record (252-byte header plus data), that fits eight records.
        std::string block(700 * 1024, 'f');
        filler << block;
    }
    // Drive E is rooted on the small disk with 20 page files. The index still lives under the
    // settings directory's drives/d, as the drive table puts it when no drive D is listed.
    settings.write("mirdal.drv", "E " + disk + "\n20\n");
    dvrFileSystem::Options options;
    options.pageFileSize = 300000;
    // A short batch interval commits rows while the test runs, so `storedFrames` moves before the
    // store is closed.
    options.inserter.batchInterval = std::chrono::milliseconds(200);
    dvrCapturedLog log;
    std::uint32_t sent = 0;
    {
        auto store = dvrFileSystem::open(settings.file("mirdal.drv"), settings.path(), options);
        ASSERT_TRUE(store);
        // `addFrame` can refuse a frame, so each frame is retried every 5 ms until it is taken.
        // `sent` numbers the frames and gives each one the time 1000 + sent.
        auto send = [&](int count) {
            for (int i = 0; i < count; ++i, ++sent) {
                dvrTestFrame frame = makeTestFrame(100000, 1000 + sent);
                while (!store->addFrame(frame.record, frame.data.data(), frame.data.size()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        send(12);
        // Every frame ends either stored or lost, so the sum is checked. While the disk is full,
        // some frames must be lost and fewer than 12 stored.
        ASSERT_TRUE(eventually([&] { return store->storedFrames() + store->lostFrames() == 12; }));
        EXPECT_GT(store->lostFrames(), 0u);
        EXPECT_LT(store->storedFrames(), 12u);
        const std::uint64_t storedWhileFull = store->storedFrames();
        // Deleting the filler frees the space, and all three following frames must be stored.
        ASSERT_EQ(::unlink((disk + "/filler").c_str()), 0);
        send(3);
        ASSERT_TRUE(eventually([&] { return store->storedFrames() + store->lostFrames() == 15; }));
        EXPECT_EQ(store->storedFrames(), storedWhileFull + 3);
    }
    // The store is closed by now, so every row has been committed.
    auto rows = readAllRows(settings.file("drives/d/capture/index.db"));
    ASSERT_FALSE(rows.empty());
    // After 15 frames the last time is 1014, which belongs to a frame sent after the space came
    // back.
    EXPECT_EQ(rows.back().time, 1000 + sent - 1); // the last frame, after space came back
    std::ostringstream report;
    auto result = dvrStorageCheck::run(settings.path(), report);
    EXPECT_EQ(result.rows, rows.size());
    EXPECT_EQ(result.mismatches, 0u) << report.str();
    EXPECT_TRUE(log.contains("Could not write")) << log.all();
    EXPECT_TRUE(log.contains("goes on")) << log.all();
    std::string all = log.all();
    // The first and last positions of "Could not write" agree only when the message occurs exactly
    // once.
    EXPECT_EQ(all.find("Could not write"), all.rfind("Could not write")) << "logged once per episode: " << all;
}

} // namespace
