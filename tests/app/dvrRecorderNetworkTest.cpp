/*
 * Tests that start recorder processes on 127.0.0.1. Each Recorder writes its settings.mrd, copies
 * mirdal.drv from the demo directory, and then starts the program headless without a watchdog. In
 * the first test, a client's network camera pulls pictures from a server recorder's HTTP board
 * until the client's index holds at least 10 rows. After both quit, those rows are read back
 * through dvrDriveTable and dvrRecordReader, joined into one MJPEG file, and decoded with ffmpeg.
 * The second test sends sixteen large PNG requests to one recorder at once and compares its peak
 * resident memory with its idle figure.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <iostream>
#include <thread>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/dvrDriveTable.h"
#include "storage/dvrRecordReader.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrFreePort.h"
#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

// Recorders as processes on 127.0.0.1, over the network: a network camera of the kind "Mirdal
// DVR" in one records a camera of the other through its snapshot server (and ffmpeg decodes what
// it recorded); the snapshot server's memory under the largest pictures.
namespace {

// The headless recorder in its own directory; "quit" ends it in order.
class Recorder {
public:
    // Both files are written before the process object is made, so they exist when the program
    // starts in that directory.
    Recorder(const dvrTemporaryDirectory& directory, const std::string& settings) : directory_(directory) {
        directory.write("settings.mrd", settings);
        directory.write("mirdal.drv", readFile(std::string(MIRDAL_DEMO_DIRECTORY) + "/mirdal.drv"));
        process_ = std::make_unique<dvrRecorderProcess>(MIRDAL_PROGRAM, directory.path(),
                                                        std::vector<std::string>{"--headless", "--no-watchdog"});
    }
    std::string log() const { return directory_.read("mirdal.log"); }
    pid_t pid() const { return process_->pid(); }
    // Any "Ready." in the log counts. It waits only as long as eventually allows.
    bool ready() const {
        return eventually([&] { return log().find("Ready.") != std::string::npos; });
    }
    int quit() {
        process_->send("quit\n");
        int status = process_->waitForEnd(std::chrono::seconds(60));
        // Returns -1 when the process did not end within 60 seconds or did not exit normally (for
        // example when killed); otherwise returns its exit code.
        return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    const dvrTemporaryDirectory& directory_;
    std::unique_ptr<dvrRecorderProcess> process_;
};

TEST(dvrRecorderNetworkTest, ANetworkCameraRecordsAnotherRecordersCamera) {
    if (!hasProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // One free port is shared by the server's HTTP board and the client's camera settings.
    const int port = dvrFreePort();
    dvrTemporaryDirectory serving;
    Recorder server(serving, "addcard xecap Card\n"
                             "addcamera Card 0 Entrance 10\n"
                             "addcard httpserver HTTPServer\n"
                             "set board HTTPServer port int " + std::to_string(port) + "\n"
                             "set board HTTPServer address string 127.0.0.1\n");
    ASSERT_TRUE(server.ready()) << server.log();

    dvrTemporaryDirectory recording;
    {
        Recorder client(recording, "addcard Network Cameras\n"
                                   "addcamera Cameras 0 Remote 5\n"
                                   "set camera Remote ctype int 700000\n"
                                   "set camera Remote host string 127.0.0.1\n"
                                   "set camera Remote port string " + std::to_string(port) + "\n"
                                   "set camera Remote codec int 1\n"
                                   "set camera Remote enable int 1\n");
        ASSERT_TRUE(client.ready()) << client.log();
        const std::string index = recording.file("drives/d/capture/index.db");
        // At least 10 rows in the client's own index show that pictures arrived over the network
        // and were stored.
        EXPECT_TRUE(eventually([&] { return readAllRows(index).size() >= 10; })) << client.log();
        EXPECT_EQ(client.quit(), 0);
        // Read after quit, so the whole log, shut-down included, is checked.
        EXPECT_EQ(client.log().find("Invalid camera"), std::string::npos);
    }
    EXPECT_EQ(server.quit(), 0);

    dvrDriveTable table;
    // The drive table is loaded from the client's copy of mirdal.drv, relative to its directory,
    // so the reader finds the stored records there.
    ASSERT_TRUE(table.load(recording.file("mirdal.drv"), recording.path()));
    dvrRecordReader reader(table.drives());
    const std::string stream = recording.file("remote.mjpeg");
    std::size_t frames = 0;
    {
        std::ofstream out(stream, std::ios::binary);
        // Each row's stored data is appended as it is. A raw MJPEG stream is JPEG pictures back to
        // back, which ffmpeg reads with -f mjpeg.
        for (const dvrIndexRow& row : readAllRows(recording.file("drives/d/capture/index.db"))) {
            EXPECT_EQ(row.codec, "MJPG");
            std::vector<std::uint8_t> data;
            ASSERT_TRUE(reader.readLogged(row, data)) << row.key;
            out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            ++frames;
        }
    }
    ASSERT_GE(frames, 10u);
    auto [status, output] =
        runShellCommand("ffmpeg -nostdin -v error -f mjpeg -i '" + stream + "' -f framecrc -");
    ASSERT_EQ(status, 0) << output;
    std::size_t decoded = 0;
    for (std::size_t at = output.find("\n0,"); at != std::string::npos; at = output.find("\n0,", at + 1))
        ++decoded;
    // The + 1 lets one stored frame go undecoded: 12 stored and 11 decoded passes, while 10
    // decoded would fail.
    EXPECT_GE(decoded + 1, frames) << output.substr(0, 2000);
    // The picture size expected somewhere in ffmpeg's output for the recorded frames.
    EXPECT_NE(output.find("352x288"), std::string::npos) << output.substr(0, 2000);
}

// A figure of /proc/<pid>/status in bytes ("VmRSS", "VmHWM"), 0 when it cannot be read.
std::size_t memoryFigure(pid_t pid, const std::string& name) {
    std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = status.find("\n" + name + ":");
    // The figure after "Name:" is in kB and strtoull skips the blanks before it. For example,
    // "VmRSS:\t  51200 kB" gives 51200 × 1024 = 52428800 bytes.
    return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + name.size() + 2, nullptr, 10) * 1024;
}

TEST(dvrRecorderNetworkTest, TheLargestPicturesAtOnceStayWithinTheMemoryBound) {
    const int port = dvrFreePort();
    dvrTemporaryDirectory directory;
    Recorder recorder(directory, "addcard xecap Card\n"
                                 "addcamera Card 0 Entrance 10\n"
                                 "addcard httpserver HTTPServer\n"
                                 "set board HTTPServer port int " + std::to_string(port) + "\n"
                                 "set board HTTPServer address string 127.0.0.1\n");
    ASSERT_TRUE(recorder.ready()) << recorder.log();
    // An ordinary picture is served once before the idle figure is read, so the baseline is taken
    // after a first picture.
    ASSERT_EQ(dvrHTTPExchange::get(port, "/camera/1").status, 200) << recorder.log();
    const std::size_t idle = memoryFigure(recorder.pid(), "VmRSS");
    ASSERT_GT(idle, 0u);

    // Sixteen of the largest PNG pictures at once, each of another size so none is shared.
    constexpr int requests = 16;
    std::vector<int> statuses(requests);
    std::vector<std::thread> clients;
    for (int i = 0; i < requests; ++i)
        clients.emplace_back([&, i] {
            // Each thread writes only its own slot, and all are joined before statuses is read, so
            // no lock is needed. Widths run from 4096 down to 4081, all at height 4096.
            statuses[static_cast<std::size_t>(i)] =
                dvrHTTPExchange::get(port, "/camera/1?type=png&width=" + std::to_string(4096 - i) + "&height=4096")
                    .status;
        });
    for (std::thread& client : clients)
        client.join();
    // VmHWM is the process's peak resident size so far, so reading it after the joins still covers
    // the moment all requests ran together.
    const std::size_t peak = memoryFigure(recorder.pid(), "VmHWM");
    int made = 0;
    for (int status : statuses) {
        // 503 counts as a refusal, not a failure; at least one of the sixteen must be made.
        EXPECT_TRUE(status == 200 || status == 503) << status;
        made += status == 200 ? 1 : 0;
    }
    std::cout << "[ MEASURED ] idle " << idle / 1000000 << " MB, peak (VmHWM) " << peak / 1000000
              << " MB, above idle " << (peak - idle) / 1000000 << " MB (bound 256 MB); " << made << " of "
              << requests << " pictures made, the others refused with 503\n";
    EXPECT_GE(made, 1);
    // The bound is 256 decimal megabytes, 256000000 bytes, above the idle figure.
    EXPECT_LT(peak - idle, 256u * 1000u * 1000u);
    // Once the large pictures are done, an ordinary one is made again.
    EXPECT_EQ(dvrHTTPExchange::get(port, "/camera/1?type=png").status, 200);
    EXPECT_EQ(recorder.quit(), 0);
}

} // namespace
