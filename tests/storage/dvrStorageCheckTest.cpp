/*
 * Tests the storage consistency check two ways: directly through dvrStorageCheck::run, and as the
 * "check" command of MIRDAL_STORAGE_PROGRAM. SetUp builds a store of twenty 1000-byte frames. Each
 * test then leaves that store intact, damages it on disk, or extends it from a killed child
 * process. The tests compare the result counts, the report text and the exit status, which is 0
 * for a pass, 1 when rows disagree with their records and 2 when the store cannot be opened. One
 * test also snapshots every file before and after the command to show that the check writes
 * nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "storage/dvrFileSystem.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"
#include "tools/storage/dvrStorageCheck.h"

namespace {

class dvrStorageCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from this store description in its own temporary directory.
        directory.write("mirdal.drv", "D\n2\n#\n");
        auto store = dvrFileSystem::open(directory.file("mirdal.drv"), directory.path());
        ASSERT_TRUE(store);
        for (std::uint32_t i = 0; i < 20; ++i) {
            // Seconds run from 100 to 119 and the fifth argument alternates between 0 and 1, so
            // record 3 carries time 103, the value the damage test expects to find in the index.
            dvrTestFrame frame = makeTestFrame(1000, 100 + i, 0, 1, i % 2);
            // addFrame can refuse a frame; retrying every 5 ms keeps all twenty frames in order,
            // so the page file holds records 0 to 19 back to back.
            while (!store->addFrame(frame.record, frame.data.data(), frame.data.size()))
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // The first page file of drive d, which holds the twenty records written in SetUp.
    std::string page() const { return directory.file("drives/d/capture/mrd0000.tt"); }

    int runProgram() const {
        const std::string command = std::string(MIRDAL_STORAGE_PROGRAM) + " check " + directory.path() + " >/dev/null";
        // std::system returns a wait status; a run ended by a signal counts as -1, so it can never
        // pass for exit code 0, 1 or 2.
        int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The program's exit status and what it wrote.
    std::pair<int, std::string> runProgramWithOutput() const {
        // Standard error is merged into the pipe so the summary line is found whichever stream the
        // program writes it to.
        const std::string command = std::string(MIRDAL_STORAGE_PROGRAM) + " check " + directory.path() + " 2>&1";
        std::string output;
        FILE* pipe = ::popen(command.c_str(), "r");
        char buffer[4096];
        std::size_t count;
        // Reads until end of file, so the loop ends only once the program has closed its output.
        while (pipe && (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, count);
        const int status = pipe ? ::pclose(pipe) : -1;
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
    }

    // Every file of the store with its bytes.
    std::map<std::string, std::string> files() const {
        std::map<std::string, std::string> result;
        // Keyed by full path, so any file that the check adds, removes or alters shows up in the
        // before-and-after comparison.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(directory.path()))
            if (entry.is_regular_file())
                result[entry.path().string()] = readFile(entry.path().string());
        return result;
    }

    dvrTemporaryDirectory directory;
};

TEST_F(dvrStorageCheckTest, IntactStorePasses) {
    std::ostringstream out;
    auto result = dvrStorageCheck::run(directory.path(), out);
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.rows, 20u);
    EXPECT_EQ(result.mismatches, 0u) << out.str();
    EXPECT_EQ(runProgram(), 0);
}

TEST_F(dvrStorageCheckTest, OverwrittenAndMissingRecordsAreReported) {
    // Record 3's extension says another second; the page file ends inside record 19.
    int file = ::open(page().c_str(), O_WRONLY);
    ASSERT_GE(file, 0);
    const std::uint8_t otherSecond[4] = {0x10, 0x27, 0, 0};
    // Each record takes 1252 bytes: its 252-byte packed prefix and 1000 data bytes. Its extension
    // starts 220 bytes in, with the seconds first. Record 3 starts at 3756, so this overwrites its
    // seconds at 3976.
    ASSERT_EQ(::pwrite(file, otherSecond, 4, 3 * 1252 + 220), 4);
    // Record 19 starts at 23788, so truncating to 24288 leaves only 500 of its 1252 bytes.
    ASSERT_EQ(::ftruncate(file, 19 * 1252 + 500), 0);
    ::close(file);
    std::ostringstream out;
    auto result = dvrStorageCheck::run(directory.path(), out);
    // One mismatch for each damaged record; the other eighteen records still agree with their
    // rows.
    EXPECT_EQ(result.mismatches, 2u) << out.str();
    // The index still holds 103, the seconds SetUp gave record 3, while the record now carries the
    // overwritten value.
    EXPECT_NE(out.str().find("time 10000 in the record, 103 in the index"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("cut short"), std::string::npos) << out.str();
    EXPECT_EQ(runProgram(), 1);
}

TEST_F(dvrStorageCheckTest, CheckLeavesEveryByteOfTheStoreAsItWas) {
    struct Case {
        const char* name;
        bool killedWithRowsOnlyInTheLog;
        const char* summary;
    } cases[] = {{"closed in order", false, "20 index rows checked, 0 do not match"},
                 {"recorder killed after committing", true, "25 index rows checked, 0 do not match"}};
    for (const Case& c : cases) {
        // Cases run in order on the same store, so this one adds five frames to the twenty of the
        // first case, giving the 25 rows named in its summary.
        if (c.killedWithRowsOnlyInTheLog) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child records its frames and leaves with _exit as soon as the index shows 25
            // rows, so the store is never closed and its newest rows stay in the write-ahead log.
            if (child == 0) {
                dvrFileSystem::Options options;
                options.inserter.batchInterval = std::chrono::milliseconds(20);
                auto store = dvrFileSystem::open(directory.file("mirdal.drv"), directory.path(), options);
                for (std::uint32_t i = 0; i < 5; ++i) {
                    dvrTestFrame frame = makeTestFrame(1000, 200 + i);
                    while (!store->addFrame(frame.record, frame.data.data(), frame.data.size()))
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                const std::string index = directory.file("drives/d/capture/index.db");
                ::_exit(eventually([&] { return readAllRows(index).size() == 25; }) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            // Proves the log still holds rows; a check that merged them into the index would alter
            // index.db and fail the byte comparison below.
            ASSERT_GT(readFile(directory.file("drives/d/capture/index.db-wal")).size(), 0u);
        }
        const auto before = files();
        auto [status, output] = runProgramWithOutput();
        EXPECT_EQ(status, 0) << c.name << ": " << output;
        EXPECT_NE(output.find(c.summary), std::string::npos) << c.name << ": " << output;
        const auto after = files();
        EXPECT_EQ(before.size(), after.size()) << c.name;
        for (const auto& [path, bytes] : before)
            EXPECT_TRUE(after.count(path) && after.at(path) == bytes) << c.name << ": " << path << " changed";
    }
}

TEST_F(dvrStorageCheckTest, StoreThatCannotBeReadIsNotAPass) {
    dvrTemporaryDirectory empty;
    std::ostringstream out;
    // A directory with no store description opens nothing.
    EXPECT_FALSE(dvrStorageCheck::run(empty.path(), out).opened);
    const std::string command = std::string(MIRDAL_STORAGE_PROGRAM) + " check " + empty.path() + " >/dev/null";
    int status = std::system(command.c_str());
    // Exit status 2 sets a store that cannot be read apart from one whose rows do not match.
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

} // namespace
