/*
 * Tests the start-up and shut-down of storage. startDatabase and then startFileSystem read the
 * store description in a directory, and stopFileSystem and then stopDatabase undo them. With a
 * described store, the file system becomes the current frame sink, and a frame added through it
 * lands as one index row. Without a description, or with a drive root that is absent or not
 * mounted, both starts fail, nothing becomes the frame sink, and the log says why.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "cameras/capture/dvrFrameSink.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrFileSystem.h"
#include "storage/dvrStorageStartUp.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

TEST(dvrStorageStartUp, DescribedStoreBecomesTheFrameSinkUntilShutDown) {
    dvrTemporaryDirectory directory;
    directory.write("mirdal.drv", "D\n2\n");
    ASSERT_TRUE(dvrStorageStartUp::startDatabase(directory.path()));
    ASSERT_NE(dvrStorageStartUp::database(), nullptr);
    ASSERT_TRUE(dvrStorageStartUp::startFileSystem(directory.path()));
    ASSERT_NE(dvrFileSystem::instance(), nullptr);
    // The file system itself is the sink, so frames from capture go straight to the store.
    EXPECT_EQ(dvrFrameSink::current(), dvrFileSystem::instance());
    dvrTestFrame frame = makeTestFrame(100, 7);
    EXPECT_TRUE(dvrFrameSink::current()->addFrame(frame.record, frame.data.data(), frame.data.size()));
    // Stopped in the reverse order of starting; the frame is then read back from the index file
    // directly.
    dvrStorageStartUp::stopFileSystem();
    dvrStorageStartUp::stopDatabase();
    EXPECT_EQ(dvrFileSystem::instance(), nullptr);
    EXPECT_EQ(dvrFrameSink::current(), nullptr);
    EXPECT_EQ(dvrStorageStartUp::database(), nullptr);
    EXPECT_EQ(readAllRows(directory.file("drives/d/capture/index.db")).size(), 1u);
}

TEST(dvrStorageStartUp, WithoutDescriptionRunsPassive) {
    dvrTemporaryDirectory directory;
    dvrCapturedLog log;
    EXPECT_FALSE(dvrStorageStartUp::startDatabase(directory.path()));
    EXPECT_FALSE(dvrStorageStartUp::startFileSystem(directory.path()));
    EXPECT_EQ(dvrFrameSink::current(), nullptr);
    EXPECT_TRUE(log.contains("No filesystem found, working in passive mode.")) << log.all();
    // The stops are called even though nothing started, as a normal shutdown would call them.
    dvrStorageStartUp::stopFileSystem();
    dvrStorageStartUp::stopDatabase();
}

TEST(dvrStorageStartUp, UnmountedDriveDMakesNoIndexAndRecordsNothing) {
    dvrTemporaryDirectory plain; // exists, but is neither mounted nor prepared with a capture directory
    struct Case {
        std::string root;
        const char* logged;
    } cases[] = {{plain.path() + "/absent", "does not exist"}, {plain.path(), "is not mounted"}};
    for (const Case& c : cases) {
        dvrTemporaryDirectory directory;
        // Here the description names a drive root: in the first case a path that does not exist,
        // in the second a plain directory that exists but is not a mount.
        directory.write("mirdal.drv", "D " + c.root + "\n2\n");
        dvrCapturedLog log;
        EXPECT_FALSE(dvrStorageStartUp::startDatabase(directory.path())) << c.root;
        EXPECT_FALSE(dvrStorageStartUp::startFileSystem(directory.path())) << c.root;
        EXPECT_EQ(dvrFrameSink::current(), nullptr) << c.root;
        dvrStorageStartUp::stopFileSystem();
        dvrStorageStartUp::stopDatabase();
        EXPECT_TRUE(log.contains(c.logged)) << log.all();
        EXPECT_TRUE(log.contains("cannot be made; nothing is recorded")) << log.all();
        struct stat status{};
        // stat failing shows that no capture directory was made under the root, so nothing was
        // written to the unmounted drive.
        EXPECT_NE(::stat((c.root + "/capture").c_str(), &status), 0) << c.root;
    }
}

} // namespace
