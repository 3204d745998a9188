#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/devices/dvrFfmpegStreamPeer.h"
#include "tests/support/devices/dvrSilentListener.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

// A video server board in the headless recorder: one input on a live ffmpeg source, seven on a
// server that never answers. The recording is the camera's MPEG-4 at 352 x 288, and the recorder
// shuts down well within the network time-out.
namespace {

constexpr const char* password = "Secret-42";

TEST(dvrVivotekRecorderTest, RecordsTheLiveInputAndQuitsWhileTheOthersHang) {
    if (!dvrFfmpegStreamPeer::available())
        GTEST_SKIP() << "ffmpeg is not installed";
    dvrFfmpegStreamPeer peer;
    ASSERT_TRUE(peer.start());
    dvrSilentListener silent;
    dvrTemporaryDirectory directory;
    directory.write("mirdal.drv", readFile(std::string(MIRDAL_DEMO_DIRECTORY) + "/mirdal.drv"));
    std::string settings = "addcard vivotek Servers\n"
                           "addcamera Servers 0 Gate\n"
                           "set camera Gate host string " +
                           peer.url() +
                           "\n"
                           "set camera Gate username string admin\n"
                           "set camera Gate password string " +
                           password +
                           "\n"
                           "set camera Gate framerate int 10\n"
                           "set camera Gate postframes int 100000\n";
    for (int input = 1; input < 8; ++input) {
        std::string name = "Silent" + std::to_string(input);
        settings += "addcamera Servers " + std::to_string(input) + " " + name + "\n";
        settings += "set camera " + name + " host string 127.0.0.1\n";
        settings += "set camera " + name + " port string " + std::to_string(silent.port()) + "\n";
    }
    directory.write("settings.mrd", settings);
    auto recorder = std::make_unique<dvrRecorderProcess>(
        MIRDAL_PROGRAM, directory.path(), std::vector<std::string>{"--headless", "--no-watchdog"});
    auto log = [&] { return directory.read("mirdal.log"); };

    const std::string index = directory.file("drives/d/capture/index.db");
    ASSERT_TRUE(eventually([&] { return readAllRows(index).size() >= 30; })) << log();
    auto quitting = std::chrono::steady_clock::now();
    recorder->send("quit\n");
    int status = recorder->waitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
    // Seven inputs still wait for their server; each would give up only after 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - quitting, std::chrono::seconds(8));
    recorder.reset();
    EXPECT_EQ(log().find(password), std::string::npos);

    std::vector<dvrIndexRow> rows = readAllRows(index);
    ASSERT_GE(rows.size(), 30u);
    for (const dvrIndexRow& row : rows) {
        EXPECT_EQ(row.codec, "MPG4");
        EXPECT_EQ(row.input, 0);
    }
    const std::string stream = directory.file("recorded.m4v");
    ASSERT_TRUE(writeRecordedData(directory.path(), rows, stream));
    auto [probeStatus, size] = runShellCommand("ffprobe -v error -f m4v -select_streams v:0 -show_entries "
                                               "stream=width,height -of csv=p=0 '" +
                                               stream + "'");
    ASSERT_EQ(probeStatus, 0) << size;
    EXPECT_EQ(size, "352,288\n");
    auto [decodeStatus, output] =
        runShellCommand("ffmpeg -nostdin -v error -f m4v -i '" + stream + "' -f null -");
    EXPECT_EQ(decodeStatus, 0) << output;
    EXPECT_EQ(output.find("rror"), std::string::npos) << output.substr(0, 2000);
}

} // namespace
