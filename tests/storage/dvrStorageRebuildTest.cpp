/*
 * Runs the "rebuild" command of the storage program against a dvrWrappedStore and judges the
 * result with its "check" command. One test records once, then handles the index three ways in
 * turn: deleting it with its -wal and -shm files, overwriting part of it, or leaving it as it is.
 * After each rebuild it expects every surviving record to be indexed, the write pointer to be set
 * past the newest record, and a clean check. A recorder opened afterwards resumes at that pointer.
 * The other test shows that rebuild refuses to run while a recorder holds the store.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

#include "storage/dvrFileSystem.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"
#include "tests/support/storage/dvrWrappedStore.h"

// "mirdal-storage rebuild" run as a user would run it, judged by "mirdal-storage check".
namespace {

using Store = dvrWrappedStore;

class dvrStorageRebuildTest : public ::testing::Test {
protected:
    // Its exit status and what it wrote on both outputs.
    std::pair<int, std::string> storage(const std::string& command) const {
        // The store path is single-quoted so the shell passes it as one argument, even if it
        // contains spaces.
        return runShellCommand(std::string(MIRDAL_STORAGE_PROGRAM) + " " + command + " '" + directory.path() + "'");
    }

    dvrTemporaryDirectory directory;
    Store store{directory.path()};
};

TEST_F(dvrStorageRebuildTest, EveryRecordOfThePageFilesGetsItsRowAndCheckAgrees) {
    struct Case {
        const char* name;
        std::function<void(const std::string& index)> damage;
        bool keptAside;
    } cases[] = {
        {"index deleted",
         [](const std::string& index) {
             for (const char* suffix : {"", "-wal", "-shm"})
                 std::remove((index + suffix).c_str());
         },
         false},
        {"index garbled",
         [](const std::string& index) {
             std::fstream file(index, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(4096);
             // Overwrites 8192 bytes from offset 4096 with filler, so the file keeps its size but
             // no longer holds a usable index.
             file.write(std::string(8192, '\x5a').data(), 8192);
         },
         true},
        {"index intact", [](const std::string&) {}, true},
    };
    // The store is recorded once; the three cases then act in order on the same page files.
    Store::record(*store.open());
    for (const Case& c : cases) {
        c.damage(store.indexPath());
        auto [status, output] = storage("rebuild");
        EXPECT_EQ(status, 0) << c.name << ": " << output;
        EXPECT_NE(output.find(std::to_string(Store::surviving) + " records of 3 page files indexed"), std::string::npos)
            << c.name << ": " << output;
        // An old index is moved aside only when one was there, so the deleted case expects no such
        // line.
        EXPECT_EQ(output.find("The old index was moved to") != std::string::npos, c.keptAside) << c.name << ": " << output;
        EXPECT_NE(output.find("page file 3 of 3"), std::string::npos) << c.name << ": " << output;
        // The pointer names drive D, page 0 and the end offset of the newest record, which is
        // where recording goes on.
        EXPECT_EQ(readPointer(store.indexPath()), "D:0:" + std::to_string(Store::newestEnd)) << c.name;
        auto [checkStatus, report] = storage("check");
        EXPECT_EQ(checkStatus, 0) << c.name << ": " << report;
        EXPECT_NE(report.find(std::to_string(Store::surviving) + " index rows checked, 0 do not match"),
                  std::string::npos)
            << c.name << ": " << report;
    }
    // A recorder started on the rebuilt index goes on after the newest record.
    auto recording = store.open();
    EXPECT_EQ(recording->startPosition(), (dvrWritePosition{0, 0, Store::newestEnd}));
    EXPECT_FALSE(recording->indexingPageFiles());
}

TEST_F(dvrStorageRebuildTest, RefusesWhileARecorderUsesTheStore) {
    auto recording = store.open();
    Store::record(*recording, 0, 3);
    // Closing the first recorder and opening another leaves a recorder holding a store that has
    // three rows.
    recording.reset();
    recording = store.open();
    auto [status, output] = storage("rebuild");
    EXPECT_EQ(status, 2) << output;
    EXPECT_NE(output.find("A recorder is using the store"), std::string::npos) << output;
    recording.reset();
    // After refusing, the index still has its three rows, so the refusal left it untouched.
    EXPECT_EQ(readAllRows(store.indexPath()).size(), 3u);
}

} // namespace
