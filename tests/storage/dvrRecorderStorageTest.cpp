/*
 * Starts the headless recorder as a child process on a copy of the demo configuration and judges
 * what it leaves with the mirdal-storage check and rebuild commands, sqlite3 and ffmpeg. waitFor
 * polls the recorder's log or index until a condition holds. runCommand captures a shell command's
 * output and exit status. Recorder wraps the process with a hard kill and an orderly quit. The
 * tests cover random kills, decoding frames read back by index row, a damaged index, an index
 * locked at stop, an unmounted drive and a file size limit.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "storage/dvrDriveTable.h"
#include "storage/dvrRecordReader.h"
#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrIndexOutage.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

// The headless recorder recording the demo configuration (the simulated capture card) into its
// working directory, judged by mirdal-storage, the sqlite3 command and the ffmpeg command.
namespace {

// Polls every 50 ms until the limit passes.
bool waitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return condition();
}

// The output of a shell command and its exit status.
std::pair<int, std::string> runCommand(const std::string& command) {
    std::string output;
    // Standard error is merged into the captured output.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return {-1, ""};
    char buffer[4096];
    std::size_t count;
    // Once the output reaches 1 MiB (1 << 20 bytes), no further chunk is read.
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0 && output.size() < (1 << 20))
        output.append(buffer, count);
    int status = ::pclose(pipe);
    // -1 when the command did not exit normally, for example when a signal ended it.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The headless recorder on the test's directory.
class Recorder {
public:
    // The recorder runs in the test directory, where it finds the settings and drive table written
    // by SetUp.
    explicit Recorder(const dvrTemporaryDirectory& directory)
        : process_(MIRDAL_PROGRAM, directory.path(), {"--headless", "--no-watchdog"}) {}
    void kill() { process_.kill(); }
    // Sends "quit" and waits for the orderly end; its exit status, -1 when it did not end.
    int quit() {
        process_.send("quit\n");
        int status = process_.waitForEnd(std::chrono::seconds(60));
        // Only a normal exit yields a status; a timeout or a signal gives -1.
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    dvrRecorderProcess process_;
};

class dvrRecorderStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The demo configuration: a simulated card whose cameras see moving objects.
        const std::string settings = readFile(std::string(MIRDAL_DEMO_DIRECTORY) + "/settings.mrd");
        // Guards against a configuration with no card, where every test would find nothing
        // recorded and prove nothing.
        ASSERT_NE(settings.find("addcard"), std::string::npos) << "the demo configuration records from no card";
        directory.write("settings.mrd", settings);
        directory.write("mirdal.drv", readFile(std::string(MIRDAL_DEMO_DIRECTORY) + "/mirdal.drv"));
    }

    // Where these tests expect the index of drive D under the working directory.
    std::string indexPath() const { return directory.file("drives/d/capture/index.db"); }
    std::string log() const { return readFile(directory.file("mirdal.log")); }
    std::size_t rowCount() const {
        auto [status, output] = runCommand("sqlite3 '" + indexPath() + "' 'SELECT count(*) FROM Datum'");
        // Gives 0 while sqlite3 fails, for example before the index exists, so polling loops
        // simply keep waiting.
        return status == 0 ? std::strtoul(output.c_str(), nullptr, 10) : 0;
    }

    dvrTemporaryDirectory directory;
};

TEST_F(dvrRecorderStorageTest, KilledAtRandomMomentsLeavesNoRowWithoutItsRecord) {
    std::random_device device;
    // The seed is printed with every failure so that a failing sequence of kill moments can be
    // replayed.
    const unsigned seed = device();
    std::mt19937 random(seed);
    // Each kill lands between 0.5 and 4 seconds after the recorder reports ready.
    std::uniform_int_distribution<int> moment(500, 4000);
    for (int round = 0; round < 6; ++round) {
        {
            // Emptied each round, so the "Ready." found below belongs to this run and not to an
            // earlier one.
            std::ofstream(directory.file("mirdal.log"), std::ios::trunc);
            Recorder recorder(directory);
            ASSERT_TRUE(waitFor([&] { return log().find("Ready.") != std::string::npos; }, std::chrono::seconds(60)))
                << log();
            std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
            recorder.kill();
        }
        // The check must pass after every hard kill, not only after the last one.
        auto [status, report] = runCommand(std::string(MIRDAL_STORAGE_PROGRAM) + " check '" + directory.path() + "'");
        EXPECT_EQ(status, 0) << "round " << round << ", seed " << seed << ":\n" << report;
    }
    // A last run that ends in order: every frame it took is indexed.
    {
        Recorder recorder(directory);
        ASSERT_TRUE(waitFor([&] { return log().find("Ready.") != std::string::npos; }, std::chrono::seconds(60)));
        // Records for two seconds before quitting, so the orderly run has frames to index.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_EQ(recorder.quit(), 0);
    }
    auto [status, report] = runCommand(std::string(MIRDAL_STORAGE_PROGRAM) + " check '" + directory.path() + "'");
    EXPECT_EQ(status, 0) << "seed " << seed << ":\n" << report;
    auto [integrityStatus, integrity] = runCommand("sqlite3 '" + indexPath() + "' 'PRAGMA integrity_check'");
    EXPECT_EQ(integrityStatus, 0);
    // sqlite3 prints exactly "ok" for an undamaged database.
    EXPECT_EQ(integrity, "ok\n");
    EXPECT_GT(rowCount(), 0u) << log();
}

TEST_F(dvrRecorderStorageTest, RecordedFramesReadBackByIndexRowDecodeWithFfmpeg) {
    {
        Recorder recorder(directory);
        ASSERT_TRUE(waitFor([&] { return log().find("Ready.") != std::string::npos; }, std::chrono::seconds(60)))
            << log();
        // Forty rows give each camera enough frames to include a key frame.
        ASSERT_TRUE(waitFor([&] { return rowCount() >= 40; }, std::chrono::seconds(60))) << log();
        EXPECT_EQ(recorder.quit(), 0);
    }
    dvrDriveTable table;
    ASSERT_TRUE(table.load(directory.file("mirdal.drv"), directory.path()));
    dvrRecordReader reader(table.drives());
    // Each camera's frames in recording order, from its first key frame, as one raw stream.
    std::map<std::pair<int, int>, std::vector<dvrIndexRow>> cameras;
    for (const dvrIndexRow& row : readAllRows(indexPath()))
        cameras[{row.device, row.input}].push_back(row);
    ASSERT_FALSE(cameras.empty());
    // Maps the stored codec text to the ffmpeg input format for the raw stream; cameras with any
    // other codec are skipped.
    const std::map<std::string, std::string> demuxers = {
        {"MPG4", "m4v"}, {"MJPG", "mjpeg"}, {"MPG1", "mpegvideo"}, {"MPG2", "mpegvideo"}};
    int decodedCameras = 0;
    for (const auto& [camera, rows] : cameras) {
        auto demuxer = demuxers.find(rows.front().codec);
        if (demuxer == demuxers.end())
            continue;
        const std::string stream = directory.file("camera" + std::to_string(camera.first) + "_" +
                                                  std::to_string(camera.second) + ".raw");
        std::ofstream out(stream, std::ios::binary);
        std::size_t frames = 0;
        bool keyFrameSeen = false;
        for (const dvrIndexRow& row : rows) {
            // Bit 1 of the flags marks a key frame. Frames before the first one are left out,
            // because a decoder cannot start on them.
            keyFrameSeen = keyFrameSeen || (row.flags & 1);
            if (!keyFrameSeen)
                continue;
            std::vector<std::uint8_t> data;
            ASSERT_TRUE(reader.readLogged(row, data)) << row.key;
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            ++frames;
        }
        out.close();
        ASSERT_GT(frames, 0u);
        auto [status, output] = runCommand("ffmpeg -nostdin -v error -f " + demuxer->second + " -i '" + stream +
                                           "' -f framecrc -");
        EXPECT_EQ(status, 0) << output;
        std::size_t decoded = 0;
        // Counts framecrc lines for stream 0, each starting on a new line with "0,".
        for (std::size_t at = output.find("\n0,"); at != std::string::npos; at = output.find("\n0,", at + 1))
            ++decoded;
        // Allows one frame fewer to be decoded than was written.
        EXPECT_GE(decoded + 1, frames) << output.substr(0, 2000);
        ++decodedCameras;
    }
    EXPECT_GT(decodedCameras, 0);
}

TEST_F(dvrRecorderStorageTest, DamagedIndexOverwritesNothingAndRebuildIndexesEveryRecord) {
    {
        Recorder recorder(directory);
        // Fills the index first, so there is more than one page of it to damage.
        ASSERT_TRUE(waitFor([&] { return rowCount() >= 40; }, std::chrono::seconds(60))) << log();
        EXPECT_EQ(recorder.quit(), 0);
    }
    const std::vector<dvrIndexRow> old = readAllRows(indexPath());
    ASSERT_GE(old.size(), 40u);
    // Garbage over all but the first page of the index.
    {
        std::fstream file(indexPath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(0, std::ios::end);
        const std::streamoff size = file.tellp();
        // Ensures the index extends past its first page, so the garbage actually damages
        // something.
        ASSERT_GT(size, 4096);
        file.seekp(4096);
        const std::string junk(static_cast<std::size_t>(size - 4096), '\x5a');
        file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    std::ofstream(directory.file("mirdal.log"), std::ios::trunc);
    {
        Recorder recorder(directory);
        ASSERT_TRUE(waitFor([&] { return log().find("the index is complete again") != std::string::npos; },
                            std::chrono::seconds(60)))
            << log();
        // More rows than before show that the restarted recorder indexes again after repairing the
        // index.
        ASSERT_TRUE(waitFor([&] { return rowCount() > old.size(); }, std::chrono::seconds(60))) << log();
        EXPECT_EQ(recorder.quit(), 0);
    }
    // The log must show that the recorder ran the rebuild command on its own directory.
    EXPECT_NE(log().find("\"mirdal-storage rebuild " + directory.path() + "\""), std::string::npos) << log();
    dvrDriveTable table;
    ASSERT_TRUE(table.load(directory.file("mirdal.drv"), directory.path()));
    dvrRecordReader reader(table.drives());
    std::size_t intact = 0;
    for (const dvrIndexRow& row : old) {
        dvrStoredRecord::Parsed parsed;
        std::string reason;
        // No data buffer is passed, because only whether the record still matches its old row is
        // counted.
        intact += reader.read(row, parsed, nullptr, reason);
    }
    EXPECT_EQ(intact, old.size()) << "records of the first run were overwritten";
    const std::size_t indexed = rowCount();

    auto [rebuildStatus, rebuilt] =
        runCommand(std::string(MIRDAL_STORAGE_PROGRAM) + " rebuild '" + directory.path() + "'");
    EXPECT_EQ(rebuildStatus, 0) << rebuilt;
    // A second rebuild must index exactly as many records as the live index now holds.
    EXPECT_NE(rebuilt.find(std::to_string(indexed) + " records of 4 page files indexed"), std::string::npos)
        << rebuilt;
    auto [checkStatus, report] = runCommand(std::string(MIRDAL_STORAGE_PROGRAM) + " check '" + directory.path() + "'");
    EXPECT_EQ(checkStatus, 0) << report;
    EXPECT_NE(report.find(std::to_string(indexed) + " index rows checked, 0 do not match"), std::string::npos)
        << report;
}

TEST_F(dvrRecorderStorageTest, StopsWellWithinTheServiceStopTimeOutWhileAnotherProgramHoldsTheIndex) {
    // Another process takes the index lock; the test is skipped where that cannot be arranged.
    dvrIndexOutage holder(dvrIndexOutage::Kind::lockedByAnotherProgram, directory.path());
    if (!holder.ready())
        GTEST_SKIP() << holder.reason();
    std::chrono::steady_clock::duration stopping{};
    {
        Recorder recorder(directory);
        ASSERT_TRUE(waitFor([&] { return rowCount() >= 1; }, std::chrono::seconds(60))) << log();
        ASSERT_TRUE(holder.begin());
        // Waits until the recorder has met the lock, so the timed quit really has rows it cannot
        // write.
        ASSERT_TRUE(waitFor([&] { return log().find("cannot be written (database is locked)") != std::string::npos; },
                            std::chrono::seconds(60)))
            << log();
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(recorder.quit(), 0);
        stopping = std::chrono::steady_clock::now() - started;
    }
    // resources/mirdal.service gives the recorder 90 seconds (TimeoutStopSec) before it kills it.
    EXPECT_LT(stopping, std::chrono::seconds(45));
    std::printf("stop with the index locked by another program: %.1f s\n",
                std::chrono::duration<double>(stopping).count());
    // The rows given up at stop must be logged, and the later check must still find no row without
    // its record.
    EXPECT_NE(log().find("could not be written before the stop"), std::string::npos) << log();
    holder.end();
    auto [status, report] = runCommand(std::string(MIRDAL_STORAGE_PROGRAM) + " check '" + directory.path() + "'");
    EXPECT_EQ(status, 0) << report;
}

TEST_F(dvrRecorderStorageTest, UnmountedDriveDIsReportedAsNoRecordingSpace) {
    dvrTemporaryDirectory unmounted;
    // Drive D points at a plain temporary directory that is not a mount point.
    directory.write("mirdal.drv", "D " + unmounted.path() + "\n4\n");
    {
        Recorder recorder(directory);
        ASSERT_TRUE(waitFor([&] { return log().find("Ready.") != std::string::npos; }, std::chrono::seconds(60)))
            << log();
        EXPECT_EQ(recorder.quit(), 0);
    }
    EXPECT_NE(log().find("is not mounted"), std::string::npos) << log();
    EXPECT_NE(log().find("No recordings space has been properly set up!"), std::string::npos) << log();
    // Nothing may be created there: no index content and no capture directory.
    EXPECT_EQ(unmounted.read("capture/index.db"), "");
    EXPECT_NE(::access(unmounted.file("capture").c_str(), F_OK), 0);
}

TEST_F(dvrRecorderStorageTest, FileSizeLimitBelowThePageSizeIsLoggedAndLeavesTheRecorderRunning) {
    // 512 KiB (1024 blocks of 512 bytes): the first page file reaches it within seconds.
    dvrRecorderProcess recorder("/bin/sh", directory.path(),
                                {"-c", std::string("ulimit -f 1024 && exec '") + MIRDAL_PROGRAM +
                                           "' --headless --no-watchdog"});
    ASSERT_TRUE(waitFor([&] { return log().find("File too large") != std::string::npos; }, std::chrono::seconds(60)))
        << log();
    EXPECT_NE(log().find("Could not write"), std::string::npos) << log();
    recorder.send("quit\n");
    const int status = recorder.waitForEnd(std::chrono::seconds(60));
    // A normal exit is required, so exceeding the file size limit must not end the process by a
    // signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto [checkStatus, report] = runCommand(std::string(MIRDAL_STORAGE_PROGRAM) + " check '" + directory.path() + "'");
    // The failed writes must not leave rows whose records are missing.
    EXPECT_EQ(checkStatus, 0) << report;
}

} // namespace
