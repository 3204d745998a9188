#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrDecodedPicture.h"
#include "tests/support/net/dvrDemoRecorder.h"
#include "tests/support/net/dvrHTTPExchange.h"

// A browser opens the live page of the headless demo recorder (simulated capture card with four
// cameras, a network camera) and shows every camera's picture under its name.
namespace {

std::string output(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return text;
    char buffer[65536];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    pclose(pipe);
    return text;
}

std::string browserProgram() {
    for (const char* name : {"chromium", "chromium-browser"}) {
        std::string path = output(std::string("command -v ") + name + " 2>/dev/null");
        if (!path.empty())
            return path.substr(0, path.find('\n'));
    }
    return "";
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The live page shows every camera of the demo (analog and network) with its name, and marks a
// camera without signal; it still shows the pictures when the status page is switched off.
TEST(dvrLiveViewBrowserTest, TheLivePageShowsEveryCameraOfTheDemoRecorderByName) {
    const std::string browser = browserProgram();
    if (browser.empty())
        GTEST_SKIP() << "chromium is not installed; scripts/install-packages.sh installs it";

    dvrTemporaryDirectory directory;
    dvrDemoRecorder recorder(directory, MIRDAL_PROGRAM, MIRDAL_RESOURCE_DIRECTORY);
    const std::vector<std::string> names = {"Entrance", "Corridor", "Yard", "Storeroom", "YardOverNetwork"};
    ASSERT_EQ(recorder.cameraCount(), static_cast<int>(names.size()));
    // Every camera has a picture before the browser comes; then the Storeroom's input loses its signal.
    ASSERT_TRUE(recorder.waitForPictures()) << recorder.output();
    recorder.send("set board DemoCard sim_signal_off int 3");
    ASSERT_TRUE(eventually([&] {
        std::string body = dvrHTTPExchange::get(recorder.port(), "/status.json").body;
        return std::regex_search(body, std::regex("\"name\": \"Storeroom\".*\"signal\": false"));
    })) << recorder.output();

    const std::string url = "http://127.0.0.1:" + std::to_string(recorder.port()) + "/";
    const std::string common = "'" + browser + "' --headless --no-sandbox --disable-gpu --hide-scrollbars "
                               "--user-data-dir='" + directory.file("browser") + "' --window-size=1100,700 "
                               "--virtual-time-budget=8000 ";
    // The page counts the cameras it found, names each and marks each picture that has loaded.
    std::string page = output(common + "--dump-dom " + url + " 2>/dev/null");
    EXPECT_NE(page.find("data-cameras=\"5\""), std::string::npos) << page;
    EXPECT_NE(page.find("data-names=\"status\""), std::string::npos) << page;
    for (const std::string& name : names)
        EXPECT_NE(page.find("<span class=\"name\">" + name + "</span>"), std::string::npos) << name << "\n" << page;
    EXPECT_NE(page.find("<span class=\"name\">Storeroom</span><span class=\"mark\">no signal</span>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<span class=\"name\">Entrance</span><span class=\"mark\" hidden=\"\"></span>"),
              std::string::npos)
        << page;
    EXPECT_EQ(occurrences(page, "data-loaded=\"1\""), names.size()) << page;

    // The screenshot stays with the build as the test's artefact.
    std::filesystem::create_directories(MIRDAL_ARTEFACT_DIRECTORY);
    const std::string screenshot = std::string(MIRDAL_ARTEFACT_DIRECTORY) + "/live-view.png";
    std::filesystem::remove(screenshot);
    output(common + "--screenshot='" + screenshot + "' " + url + " 2>/dev/null");
    dvrDecodedPicture picture;
    ASSERT_TRUE(picture.decodePng(readFile(screenshot))) << screenshot;
    EXPECT_EQ(picture.width, 1100);
    EXPECT_EQ(picture.height, 700);
    // The pictures cover most of the page; the page's own background is dark grey.
    std::size_t covered = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            std::vector<int> pixel = picture.pixel(x, y);
            if (std::abs(pixel[0] - 0x15) + std::abs(pixel[1] - 0x18) + std::abs(pixel[2] - 0x1c) > 24)
                ++covered;
        }
    EXPECT_GT(covered, static_cast<std::size_t>(picture.width) * picture.height / 2) << screenshot;

    // Without the status page the cameras are found by number and still shown.
    recorder.send("set board HTTPServer statusjson int 0");
    ASSERT_TRUE(eventually([&] { return dvrHTTPExchange::get(recorder.port(), "/status.json").status == 404; }));
    page = output(common + "--dump-dom " + url + " 2>/dev/null");
    EXPECT_NE(page.find("data-names=\"numbers\""), std::string::npos) << page;
    EXPECT_NE(page.find("<span class=\"name\">Camera 5</span>"), std::string::npos) << page;
    EXPECT_EQ(occurrences(page, "data-loaded=\"1\""), names.size()) << page;
}

} // namespace
