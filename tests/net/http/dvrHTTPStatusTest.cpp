/*
 * Checks that the snapshot server's /status.json and /metrics pages depend on a status source and
 * on two board settings. Before a source is set, both pages answer 503. After that, each row of a
 * table applies one setting and then checks both pages. A counting source is used to show that a
 * page switched off answers 404 without asking for the status at all. The second camera given to
 * sampleStatus must never appear on either page.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "core/console/dvrCommand.h"
#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/net/dvrHTTPServerFixture.h"
#include "tests/support/net/dvrStatusSample.h"

// The status pages of the snapshot server and the two settings that switch them.
namespace {

using dvrHTTPStatusTest = dvrHTTPServerFixture;

TEST_F(dvrHTTPStatusTest, StatusPagesAnswerUntilTheirSettingSwitchesThemOff) {
    // Before the main thread has published anything there is nothing to tell.
    for (const char* page : {"/status.json", "/metrics"}) {
        // With no status source set yet, each page answers 503 with an explanatory body rather
        // than 404, so a client can tell "not known yet" from "not served".
        dvrHTTPExchange exchange = dvrHTTPExchange::get(port, page);
        EXPECT_EQ(exchange.status, 503) << page;
        EXPECT_NE(exchange.body.find("The status is not known yet."), std::string::npos) << exchange.body;
    }
    auto status = std::make_shared<const dvrRecorderStatus>(sampleStatus({"Gate", "Restricted"}));
    std::atomic<int> asked{0};
    // The comma expression counts every call and then returns the same shared sample, which lets
    // the end of the test see whether a request consulted the source.
    server->setStatusSource([&] { return ++asked, status; });

    // The rows run in order and each setting stays in force for the rows after it. The first row
    // keeps both pages at their defaults, the next two switch them off one by one, and the last
    // two switch them back on one by one.
    const struct {
        const char* setting; // applied before the requests
        int json;
        int metrics;
    } cases[] = {
        {nullptr, 200, 200},
        {"set board Web statusjson int 0", 404, 200},
        {"set board Web metrics int 0", 404, 404},
        {"set board Web statusjson int 1", 200, 404},
        {"set board Web metrics int 1", 200, 200},
    };
    for (const auto& c : cases) {
        if (c.setting)
            server->applySet(dvrCommand::parse(c.setting));
        SCOPED_TRACE(c.setting ? c.setting : "both on by default");
        // The JSON page is fetched through the test's own client with a query string, and the
        // metrics page through curl, so both request paths are exercised in every row.
        dvrHTTPExchange json = dvrHTTPExchange::get(port, "/status.json?fresh=1");
        dvrHTTPExchange metrics = dvrHTTPExchange::curl(port, "/metrics");
        EXPECT_EQ(json.status, c.json);
        EXPECT_EQ(metrics.status, c.metrics);
        if (json.status == 200) {
            EXPECT_EQ(json.headers["content-type"], "application/json");
            EXPECT_EQ(json.headers["cache-control"], "no-store");
            EXPECT_NE(json.body.find("\"name\": \"Gate\""), std::string::npos);
            // "Restricted" is the second camera passed to sampleStatus, and neither page may
            // mention it.
            EXPECT_EQ(json.body.find("Restricted"), std::string::npos);
        }
        if (metrics.status == 200) {
            EXPECT_EQ(metrics.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
            // The exact series line, with both labels and the value 1001, has to appear in the
            // Prometheus text exposition format.
            EXPECT_NE(metrics.body.find("mirdal_camera_frames_grabbed_total{camera=\"Gate\",board=\"Card\"} 1001"),
                      std::string::npos);
            EXPECT_EQ(metrics.body.find("Restricted"), std::string::npos);
        }
    }
    // A page switched off is no page at all, not a sign of the status.
    server->applySet(dvrCommand::parse("set board Web statusjson int 0"));
    // If the counter is unchanged after the 404, the switched-off page was answered without
    // calling the status source.
    int before = asked;
    EXPECT_EQ(dvrHTTPExchange::get(port, "/status.json").status, 404);
    EXPECT_EQ(asked, before);
}

} // namespace
