#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <memory>
#include <string>
#include <turbojpeg.h>
#include <vector>

#include "storage/dvrIndexRow.h"
#include "tests/support/cameras/dvrRtspTestServer.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrFreePort.h"
#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

// RTSP cameras in the headless recorder against GStreamer's RTSP server: what the page files
// hold must decode as the cameras' streams, and the snapshot server shows their pictures.
namespace {

constexpr const char* password = "Pass-W0rd!";

// A schedule rule that holds all week: cameras that name it record every frame, motion or not.
const std::string alwaysRule = "AddRule AroundTheClock\nAddRuleNode AroundTheClock 4 0 0 0 AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n";

std::vector<dvrIndexRow> rowsOf(const std::vector<dvrIndexRow>& rows, int input) {
    std::vector<dvrIndexRow> kept;
    for (const dvrIndexRow& row : rows)
        if (row.input == input)
            kept.push_back(row);
    return kept;
}

std::pair<int, int> jpegSize(const std::string& jpeg) {
    tjhandle handle = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(jpeg.data()),
                            static_cast<unsigned long>(jpeg.size()), &width, &height, &subsampling, &colourspace) != 0)
        width = height = 0;
    tjDestroy(handle);
    return {width, height};
}

// Starts a server for the options' clip (made in directory); null when it does not start.
dvrRtspTestServer* startServer(const dvrRtspTestServer::Options& options, const dvrTemporaryDirectory& directory,
                               std::vector<std::unique_ptr<dvrRtspTestServer>>& servers) {
    std::string clip = dvrRtspTestServer::makeClip(options.clip, directory.path());
    servers.push_back(std::make_unique<dvrRtspTestServer>(options));
    return !clip.empty() && servers.back()->start(clip) ? servers.back().get() : nullptr;
}

// The lines that add a camera of the "Street" board recording every frame, with its own lines.
std::string cameraLines(std::size_t input, const std::string& name, const std::vector<std::string>& own) {
    std::string lines = "addcamera Street " + std::to_string(input) + " " + name + "\n";
    std::vector<std::string> all = {"framerate int 25", "framerate_c int 25", "recordbyruleC string AroundTheClock"};
    all.insert(all.end(), own.begin(), own.end());
    for (const std::string& line : all)
        lines += "set camera " + name + " " + line + "\n";
    return lines;
}

// The headless recorder in directory with these settings and the demo's drive.
std::unique_ptr<dvrRecorderProcess> startRecorder(const dvrTemporaryDirectory& directory, const std::string& settings) {
    directory.write("mirdal.drv", readFile(std::string(MIRDAL_DEMO_DIRECTORY) + "/mirdal.drv"));
    directory.write("settings.mrd", settings);
    return std::make_unique<dvrRecorderProcess>(MIRDAL_PROGRAM, directory.path(),
                                                std::vector<std::string>{"--headless", "--no-watchdog"});
}

struct Camera {
    const char* name;
    dvrRtspTestServer::Options options;
    int transport;
    int resolution;
};

TEST(dvrRtspRecorderTest, RecordsH264AndH265StreamsThatDecodeFromThePageFiles) {
    if (!dvrRtspTestServer::available())
        GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg";
    dvrTemporaryDirectory directory;
    std::vector<Camera> cameras(2);
    cameras[0] = {"Door", {}, 1, 1};
    cameras[0].options.auth = "digest";
    cameras[0].options.transport = "tcp";
    cameras[1] = {"Yard", {}, 2, 2};
    cameras[1].options.clip.codec = "h265";
    cameras[1].options.auth = "basic";
    cameras[1].options.transport = "udp";
    std::vector<std::unique_ptr<dvrRtspTestServer>> servers;
    const int httpPort = dvrFreePort();
    std::string settings = alwaysRule + "addcard rtsp Street\n"
                                        "addcard httpserver Snapshots\n"
                           "set board Snapshots address string 127.0.0.1\n"
                           "set board Snapshots port int " +
                           std::to_string(httpPort) + "\n";
    for (std::size_t index = 0; index < cameras.size(); ++index) {
        Camera& camera = cameras[index];
        camera.options.user = "viewer";
        camera.options.password = password;
        camera.options.clip.seconds = 6;
        dvrRtspTestServer* server = startServer(camera.options, directory, servers);
        ASSERT_NE(server, nullptr);
        settings += cameraLines(index, camera.name,
                                {"transport int " + std::to_string(camera.transport),
                                 "resolution int " + std::to_string(camera.resolution),
                                 // Credentials typed into the URL move to "user" and "password".
                                 "url string rtsp://viewer:Pass-W0rd%21@127.0.0.1:" + std::to_string(server->port()) +
                                     "/cam"});
    }
    auto recorder = startRecorder(directory, settings);
    auto log = [&] { return directory.read("mirdal.log"); };
    const std::string index = directory.file("drives/d/capture/index.db");
    ASSERT_TRUE(eventually([&] {
        std::vector<dvrIndexRow> rows = readAllRows(index);
        return rowsOf(rows, 0).size() >= 60 && rowsOf(rows, 1).size() >= 60;
    })) << log();

    // The snapshot server answers each camera's picture at its "resolution" size (half and a
    // quarter of 320 x 240), or at the size asked for.
    const struct {
        const char* query;
        std::pair<int, int> size;
    } snapshots[] = {{"/camera/1", {160, 120}}, {"/camera/2", {80, 60}}, {"/camera/2?width=200&height=100", {200, 100}}};
    for (const auto& snapshot : snapshots) {
        auto [fetched, jpeg] =
            runShellCommand("curl -s --max-time 10 'http://127.0.0.1:" + std::to_string(httpPort) + snapshot.query + "'");
        EXPECT_EQ(fetched, 0);
        EXPECT_EQ(jpegSize(jpeg), snapshot.size) << snapshot.query;
    }
    recorder->send("savesettings saved.mrd\nquit\n");
    int status = recorder->waitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
    recorder.reset();

    EXPECT_EQ(log().find(password), std::string::npos) << log();
    EXPECT_EQ(log().find("Pass-W0rd%21"), std::string::npos) << log();
    const std::string saved = directory.read("saved.mrd");
    EXPECT_EQ(saved.find("viewer:"), std::string::npos) << saved;
    EXPECT_NE(saved.find("set camera Door url string rtsp://127.0.0.1:"), std::string::npos) << saved;

    std::vector<dvrIndexRow> rows = readAllRows(index);
    for (int input = 0; input < 2; ++input) {
        SCOPED_TRACE(cameras[input].name);
        std::vector<dvrIndexRow> stored = rowsOf(rows, input);
        ASSERT_GE(stored.size(), 60u);
        EXPECT_EQ(stored.front().flags & 1u, 1u) << "nothing before the first key frame";
        for (const dvrIndexRow& row : stored)
            EXPECT_EQ(row.codec, input == 0 ? "H264" : "H265");
        double perFrame = double((stored.back().time - stored.front().time) * 1000 + stored.back().milliseconds -
                                 stored.front().milliseconds) /
                          double(stored.size() - 1);
        EXPECT_NEAR(perFrame, 40.0, 8.0);
        const std::string stream = directory.file(std::string(cameras[input].name) + ".es");
        ASSERT_TRUE(writeRecordedData(directory.path(), stored, stream));
        const std::string format = input == 0 ? "h264" : "hevc";
        auto [probed, probe] = runShellCommand("ffprobe -v error -f " + format +
                                               " -count_frames -select_streams v -show_entries "
                                               "stream=width,height,nb_read_frames -of csv=p=0 '" +
                                               stream + "'");
        EXPECT_EQ(probed, 0);
        EXPECT_EQ(probe, "320,240," + std::to_string(stored.size()) + "\n");
        auto [decoded, messages] =
            runShellCommand("ffmpeg -nostdin -v error -f " + format + " -i '" + stream + "' -f null -");
        EXPECT_EQ(decoded, 0);
        EXPECT_EQ(messages, "");
    }
}

} // namespace

namespace {

// Frames between the old limit and 4 MiB are stored and read back; a camera whose key frames are
// larger records nothing of those groups, and the camera beside it records as usual.
TEST(dvrRtspRecorderTest, StoresFramesUpToFourMebibytesAndSkipsLargerGroups) {
    if (!dvrRtspTestServer::available())
        GTEST_SKIP() << "no GStreamer RTSP server or ffmpeg";
    dvrTemporaryDirectory directory;
    struct Source {
        const char* name;
        dvrRtspTestServer::Clip clip;
    };
    Source sources[3] = {{"Big", {}}, {"Huge", {}}, {"Small", {}}};
    // Lossless cellular patterns: key frames of about 1.4 MB at 1280 x 720, 5.5 MB at 2560 x 1440.
    for (int index : {0, 1}) {
        dvrRtspTestServer::Clip& clip = sources[index].clip;
        clip.pattern = "cellauto";
        clip.qp = 0;
        clip.rate = 5;
        clip.keyInterval = 5;
        clip.seconds = 4;
    }
    sources[0].clip.width = 1280;
    sources[0].clip.height = 720;
    sources[1].clip.width = 2560;
    sources[1].clip.height = 1440;
    sources[2].clip.seconds = 4;
    std::vector<std::unique_ptr<dvrRtspTestServer>> servers;
    std::string settings = alwaysRule + "addcard rtsp Street\n";
    for (int index = 0; index < 3; ++index) {
        dvrRtspTestServer::Options options;
        options.clip = sources[index].clip;
        options.transport = "tcp";
        dvrRtspTestServer* server = startServer(options, directory, servers);
        ASSERT_NE(server, nullptr);
        settings += cameraLines(static_cast<std::size_t>(index), sources[index].name,
                                {"transport int 1", "url string " + server->url()});
    }
    auto recorder = startRecorder(directory, settings);
    auto log = [&] { return directory.read("mirdal.log"); };
    const std::string index = directory.file("drives/d/capture/index.db");
    // Each clip is 4 s long; the stream ends with it.
    ASSERT_TRUE(eventually([&] {
        std::vector<dvrIndexRow> rows = readAllRows(index);
        return rowsOf(rows, 0).size() >= 15 && rowsOf(rows, 2).size() >= 90;
    })) << log();
    ASSERT_TRUE(eventually([&] { return log().find("Huge: a frame of") != std::string::npos; })) << log();
    recorder->send("quit\n");
    int status = recorder->waitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
    recorder.reset();

    std::vector<dvrIndexRow> rows = readAllRows(index);
    std::vector<dvrIndexRow> big = rowsOf(rows, 0);
    std::size_t large = 0;
    for (const dvrIndexRow& row : big) {
        EXPECT_LE(row.bytes, 4u * 1024u * 1024u);
        if (row.bytes > 262144)
            ++large;
    }
    EXPECT_GE(large, 3u) << "key frames above the old limit";
    const std::string stream = directory.file("big.h264");
    ASSERT_TRUE(writeRecordedData(directory.path(), big, stream));
    auto [probed, probe] = runShellCommand("ffprobe -v error -f h264 -count_frames -select_streams v -show_entries "
                                           "stream=width,height,nb_read_frames -of csv=p=0 '" + stream + "'");
    EXPECT_EQ(probe, "1280,720," + std::to_string(big.size()) + "\n");
    EXPECT_TRUE(rowsOf(rows, 1).empty()) << "every group of Huge starts with a key frame above 4 MiB";
    EXPECT_NE(log().find("larger than 4194304 bytes"), std::string::npos) << log();
    EXPECT_GE(rowsOf(rows, 2).size(), 90u);
    auto [checked, report] = runShellCommand(std::string(MIRDAL_STORAGE_PROGRAM) + " check " + directory.path());
    EXPECT_EQ(checked, 0) << report;
}

} // namespace
