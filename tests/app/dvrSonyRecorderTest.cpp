#include <gtest/gtest.h>

#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/cameras/dvrTestMpeg4Stream.h"
#include "tests/support/cameras/dvrTestStreamServer.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

// A Sony camera in the headless recorder against the stream server: the commands it sends, the
// credentials, and the recording, which ffmpeg must decode as one stream.
namespace {

constexpr const char* password = "Secret-42";

std::vector<std::string> commandLines(const dvrTestStreamServer& server) {
    std::vector<std::string> lines;
    for (const dvrTestStreamServer::Request& request : server.requests())
        if (request.line.find("/mpeg4") == std::string::npos)
            lines.push_back(request.line);
    return lines;
}

std::string get(const std::string& path) {
    return "GET /command/" + path + " HTTP/1.1";
}

TEST(dvrSonyRecorderTest, SendsItsCommandsAndRecordsTheStream) {
    if (!hasProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    dvrTestStreamServer server(dvrTestMpeg4Stream::encode(320, 240, 40, 10), 10);
    dvrTemporaryDirectory directory;
    directory.write("mirdal.drv", readFile(std::string(MIRDAL_DEMO_DIRECTORY) + "/mirdal.drv"));
    directory.write("settings.mrd", "addcard sony Sony\n"
                                    "addcamera Sony 0 Dome\n"
                                    "set camera Dome host string 127.0.0.1\n"
                                    "set camera Dome port int " +
                                        std::to_string(server.port()) +
                                        "\n"
                                        "set camera Dome user string admin\n"
                                        "set camera Dome password string " +
                                        password +
                                        "\n"
                                        "set camera Dome m4resolution int 320\n"
                                        "set camera Dome framerate int 10\n"
                                        "set camera Dome postframes int 100000\n");
    auto recorder = std::make_unique<dvrRecorderProcess>(
        MIRDAL_PROGRAM, directory.path(), std::vector<std::string>{"--headless", "--no-watchdog"});
    auto log = [&] { return directory.read("mirdal.log"); };
    auto send = [&](const std::string& line) { recorder->send(line + "\n"); };
    auto waitForCommands = [&](std::size_t count) {
        return eventually([&] { return commandLines(server).size() >= count; });
    };
    ASSERT_TRUE(waitForCommands(1)) << log();

    // A request the camera holds keeps the queue busy while "brightness" changes three times.
    server.setCgiMode(dvrTestStreamServer::CgiMode::stall);
    send("set camera Dome blc int 1");
    ASSERT_TRUE(waitForCommands(2)) << log();
    for (const char* value : {"3", "5", "9"})
        send(std::string("set camera Dome brightness int ") + value);
    // The held request times out after 3 s; the next one is held in turn, then let go.
    ASSERT_TRUE(waitForCommands(3)) << log();
    server.setCgiMode(dvrTestStreamServer::CgiMode::ok);

    const std::vector<std::string> lines = {"set camera Dome contrast int 5",
                                            "set camera Dome sharpness int 2",
                                            "set camera Dome color int 6",
                                            "set camera Dome wbc int 3",
                                            "set camera Dome wbonepush int 1",
                                            "set camera Dome mount int 1",
                                            "set camera Dome m4bitrate int 512",
                                            "set camera Dome framerate int 12",
                                            "dome Dome ptz 5 -3 0",
                                            "dome Dome ptz 0 0 0",
                                            "dome Dome preset goto 12",
                                            "dome Dome preset store 3",
                                            "dome Dome focus -1",
                                            "dome Dome focus 0",
                                            "dome Dome abspos 100 -20",
                                            "dome Dome abspos 1 2&System=reboot",
                                            "dome Dome absrect 100 100 200 200",
                                            "set camera Dome reboot int 1"};
    for (const std::string& line : lines)
        send(line);
    const std::vector<std::string> expected = {
        get("camera.cgi?Brightness=7&Contrast=3&Sharpness=7&Saturation=3&BLComp=off&WBMode=auto&M4BitRate="
            "1024&"
            "M4FrameRate=10&imagesize=320,1"),
        get("camera.cgi?BLComp=on"),
        get("camera.cgi?Brightness=9"),
        get("camera.cgi?Contrast=5"),
        get("camera.cgi?Sharpness=2"),
        get("camera.cgi?Saturation=6"),
        get("camera.cgi?WBMode=outdoor"),
        get("camera.cgi?OnePushTrg=trgon"),
        get("camera.cgi?Eflip=on"),
        get("camera.cgi?M4BitRate=512"),
        get("camera.cgi?M4FrameRate=10"),
        get("ptzf.cgi?visca=8101060105030102FF"),
        get("ptzf.cgi?visca=8101060100000303FF8101040700FF"),
        get("ptzf.cgi?visca=8101043F020CFF"),
        get("ptzf.cgi?visca=8101043F0103FF"),
        get("ptzf.cgi?visca=8101040803FF"),
        get("ptzf.cgi?visca=8101040800FF"),
        get("ptzf.cgi?directPT=100,-20"),
        get("ptzf.cgi?AreaZoom=-32,-24,128,96"),
        "GET /command/main.cgi?System=reboot HTTP/1.1",
    };
    ASSERT_TRUE(waitForCommands(expected.size())) << log();
    EXPECT_EQ(commandLines(server), expected);
    for (const dvrTestStreamServer::Request& request : server.requests())
        EXPECT_EQ(request.authorization, "Basic YWRtaW46U2VjcmV0LTQy") << request.line;

    // Frames are recorded as they come.
    const std::string index = directory.file("drives/d/capture/index.db");
    EXPECT_TRUE(eventually([&] { return readAllRows(index).size() >= 30; })) << log();
    recorder->send("savesettings saved.mrd\nquit\n");
    int status = recorder->waitForEnd(std::chrono::seconds(60));
    ASSERT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << log();
    recorder.reset();

    EXPECT_EQ(log().find(password), std::string::npos);
    EXPECT_NE(log().find("Stream opened."), std::string::npos);
    std::string settings = directory.read("saved.mrd");
    std::size_t path = settings.find("set camera Dome path string ");
    ASSERT_NE(path, std::string::npos) << settings;
    EXPECT_EQ(settings.substr(path, settings.find('\n', path) - path),
              "set camera Dome path string http://127.0.0.1:" + std::to_string(server.port()));

    std::vector<dvrIndexRow> rows = readAllRows(index);
    ASSERT_GE(rows.size(), 30u);
    EXPECT_EQ(rows.front().flags & 1u, 1u);
    for (const dvrIndexRow& row : rows)
        EXPECT_EQ(row.codec, "MPG4");
    const std::string stream = directory.file("recorded.m4v");
    ASSERT_TRUE(writeRecordedData(directory.path(), rows, stream));
    auto [decodeStatus, output] =
        runShellCommand("ffmpeg -nostdin -v error -f m4v -i '" + stream + "' -f framecrc -");
    ASSERT_EQ(decodeStatus, 0) << output;
    std::size_t decoded = 0;
    for (std::size_t at = output.find("\n0,"); at != std::string::npos; at = output.find("\n0,", at + 1))
        ++decoded;
    EXPECT_EQ(decoded, rows.size()) << output.substr(0, 2000);
    EXPECT_EQ(output.find("rror"), std::string::npos) << output.substr(0, 2000);
}

} // namespace
