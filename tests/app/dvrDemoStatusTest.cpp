/*
 * Starts the demo recorder as a separate program in a temporary directory, with the Storeroom
 * camera placed in access group 1. It reads /status.json through a Python script. It checks
 * /metrics with promtool and has a real Prometheus server scrape it. Each test skips itself when
 * the tools it needs are not installed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrDemoRecorder.h"
#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/net/dvrRawSocket.h"

// The running demo as monitoring sees it: /status.json read by Python's json module, /metrics
// checked by promtool and scraped by a real Prometheus server.
namespace {

// The demo with its Storeroom in access group 1, which anonymous answers leave out.
class dvrDemoStatusTest : public ::testing::Test {
protected:
    // Camera number 4. Waiting for its pictures shows the whole demo is running, yet it must be
    // missing from the anonymous answers below.
    static constexpr int storeroom = 4;
    dvrTemporaryDirectory directory;
    dvrDemoRecorder demo{directory, MIRDAL_PROGRAM, MIRDAL_RESOURCE_DIRECTORY, "set camera Storeroom group int 1\n"};
};

TEST_F(dvrDemoStatusTest, StatusJsonListsTheCamerasWithTheirFrameRates) {
    if (!hasProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    ASSERT_TRUE(demo.waitForPictures({storeroom})) << demo.output();
    // Python prints each camera with its measured rate once every camera has one (the meter
    // measures over five seconds), and nothing before. The first rates still hold the start-up,
    // so the answer is read until the rates have settled near their settings.
    directory.write("cameras.py", "import json, sys\n"
                                  "s = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                  "cameras = s['cameras']\n"
                                  "if all(c['measured_framerate'] > 0 for c in cameras):\n"
                                  "    for c in cameras:\n"
                                  "        print(c['number'], c['name'], c['board'], c['framerate'],\n"
                                  "              abs(c['measured_framerate'] - c['framerate']) <= max(1, 0.2 * c['framerate']),\n"
                                  "              c['running'], c['signal'], c['pictures'])\n"
                                  "    print(s['storage']['present'], s['storage']['index_rows'] >= 0, s['capturing'])\n");
    // One line per camera: number, name, board, set rate, then True for a measured rate within the
    // script's tolerance, running, signal and pictures. Camera 4 is absent. The last line shows
    // storage present, a non-negative index row count, and capturing. Tolerance examples: for 10
    // fps it is max(1, 2) = 2, so 8 to 12 passes; for 2 fps it is max(1, 0.4) = 1.
    const std::string expected = "1 Entrance DemoCard 10 True True True True\n"
                                 "2 Corridor DemoCard 10 True True True True\n"
                                 "3 Yard DemoCard 10 True True True True\n"
                                 "5 YardOverNetwork NetworkCameras 2 True True True True\n"
                                 "True True True\n";
    std::string listed;
    // Each attempt fetches and parses the document again. listed keeps the last output so that a
    // timeout shows what Python printed.
    eventually([&] {
        dvrHTTPExchange answer = dvrHTTPExchange::get(demo.port(), "/status.json");
        directory.write("status.json", answer.body);
        auto [status, output] =
            runShellCommand("python3 '" + directory.file("cameras.py") + "' '" + directory.file("status.json") + "'");
        listed = output;
        return answer.status == 200 && status == 0 && output == expected;
    });
    EXPECT_EQ(listed, expected) << directory.read("status.json") << demo.output();
}

TEST_F(dvrDemoStatusTest, PrometheusScrapesTheMetrics) {
    if (!hasProgram("promtool") || !hasProgram("prometheus"))
        GTEST_SKIP() << "Prometheus is not installed (Debian package prometheus; scripts/install-packages.sh "
                        "installs it)";
    ASSERT_TRUE(demo.waitForPictures({storeroom})) << demo.output();
    dvrHTTPExchange metrics = dvrHTTPExchange::get(demo.port(), "/metrics");
    ASSERT_EQ(metrics.status, 200) << metrics.raw;
    directory.write("metrics.txt", metrics.body);
    auto [checked, complaints] = runShellCommand("promtool check metrics < '" + directory.file("metrics.txt") + "'");
    EXPECT_EQ(checked, 0) << complaints << metrics.body;
    // The anonymous metrics must not mention the group-1 camera at all.
    EXPECT_EQ(metrics.body.find("Storeroom"), std::string::npos);

    int prometheusPort;
    {
        // Binding a loopback listener yields a free port. The socket is closed at the end of the
        // block so Prometheus can bind that port.
        dvrRawSocket probe = dvrRawSocket::listenOnLoopback();
        prometheusPort = probe.port();
    }
    directory.write("prometheus.yml", "global:\n"
                                      "  scrape_interval: 1s\n"
                                      "scrape_configs:\n"
                                      "  - job_name: mirdal\n"
                                      "    static_configs:\n"
                                      "      - targets: ['127.0.0.1:" + std::to_string(demo.port()) + "']\n");
    // Runs in the test directory, so the relative config and tsdb paths resolve there. Its log
    // goes to prometheus.txt for the failure messages.
    dvrRecorderProcess prometheus("/usr/bin/env", directory.path(),
                                  {"prometheus", "--config.file=prometheus.yml", "--storage.tsdb.path=tsdb",
                                   "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort),
                                   "--log.level=warn"},
                                  "prometheus.txt");
    // The query API's single value for an expression, or "" while it has none.
    auto query = [&](const std::string& expression) -> std::string {
        try {
            dvrHTTPExchange answer = dvrHTTPExchange::get(prometheusPort, "/api/v1/query?query=" + expression);
            std::smatch match;
            // Takes the sample from the first instant-vector value. For example, a body containing
            // "value":[12.5,"1"] gives "1".
            static const std::regex value("\"value\":\\[[0-9.]+,\"([0-9.e+]+)\"\\]");
            return std::regex_search(answer.body, match, value) ? match[1].str() : std::string();
        } catch (const std::runtime_error&) {
            return std::string(); // not listening yet
        }
    };
    // up{job="mirdal"}, and the Entrance's grabbed frames.
    const std::string up = "up%7Bjob%3D%22mirdal%22%7D";
    const std::string grabbed = "mirdal_camera_frames_grabbed_total%7Bcamera%3D%22Entrance%22%2Cboard%3D%22DemoCard%22%7D";
    ASSERT_TRUE(eventually([&] { return query(up) == "1"; })) << directory.read("prometheus.txt");
    std::string first;
    // The counter must rise above its first scraped value, which shows repeated scrapes see frames
    // still being grabbed.
    ASSERT_TRUE(eventually([&] { return !(first = query(grabbed)).empty(); })) << directory.read("prometheus.txt");
    std::string later;
    EXPECT_TRUE(eventually([&] {
        later = query(grabbed);
        return !later.empty() && std::stod(later) > std::stod(first);
    })) << first << " then " << later;
}

} // namespace
