/*
 * Runs the recorder inside the test process through dvrHeadlessRecorder. Console lines go in
 * through one pipe and answers come back through another, which is read without blocking. SetUp
 * writes settings with two xecap cameras (Gate at 10 frames per second, Hall at 5) and an HTTP
 * board on port 0. It starts the recorder and runs its main loop on a thread, then asks the board
 * for its real port. TearDown sends "quit", joins the thread and only then destroys the recorder.
 * The tests compare the console "status", /status.json, /metrics and the dvrRecorderStatus
 * snapshot published by dvrCore with each other and with the rows of the SQLite index.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/dvrHeadlessRecorder.h"
#include "cameras/dvrCamera.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/dvrBoardContainer.h"
#include "engine/dvrCore.h"
#include "net/http/dvrBoard_httpServer.h"
#include "tests/support/app/dvrInProcessRecorderTest.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrInputPipe.h"
#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

// The recorder's status in the test process: the console's "status", /status.json and /metrics
// answer while a camera is stuck with its locks held and the index is locked by another process,
// and their figures agree with the index.
namespace {

class dvrRecorderStatusTest : public dvrInProcessRecorderTest {
protected:
    void SetUp() override {
        directory.write("settings.mrd", "set global global firstrun int 0\n"
                                        "addcard xecap Card\n"
                                        "addcamera Card 0 Gate 10\n"
                                        "set camera Gate framerate int 10\n"
                                        "addcamera Card 1 Hall 5\n"
                                        "set camera Hall framerate int 5\n"
                                        "addcard httpserver Web\n"
                                        "set board Web port int 0\n"
                                        "set board Web address string 127.0.0.1\n");
        directory.write("mirdal.drv", "D\n2\n");
        // The recorder reads commands from the input pipe and writes its answers into the answers
        // pipe.
        recorder = std::make_unique<dvrHeadlessRecorder>(input.reader(), inProcess(), answers.writer());
        // If start-up fails, SetUp ends here and no thread is started, so TearDown sends no
        // "quit".
        ASSERT_TRUE(recorder->startUp());
        mainLoop = std::thread([this] { recorder->runUntilQuit(); });
        auto* server = dynamic_cast<dvrBoard_httpServer*>(dvrCore::instance()->findBoard("Web"));
        ASSERT_NE(server, nullptr);
        // With port 0 in the settings, the operating system chooses the port. listeningPort
        // reports the chosen one, hence the check that it is above 0.
        port = server->listeningPort();
        ASSERT_GT(port, 0);
        ::fcntl(answers.reader(), F_SETFL, O_NONBLOCK);
    }

    void TearDown() override {
        // The recorder is reset only after the join, so the loop thread never uses a destroyed
        // recorder.
        if (mainLoop.joinable()) {
            input.write("quit\n");
            mainLoop.join();
        }
        recorder.reset();
    }

    // Types a line and waits (bounded) for an answer that holds `until`.
    std::string type(const std::string& line, const std::string& until) {
        input.write(line + "\n");
        std::string text;
        eventually([&] {
            char buffer[4096];
            // Reads until the pipe is empty: a non-blocking read then returns -1 instead of
            // waiting.
            for (ssize_t n; (n = ::read(answers.reader(), buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<std::size_t>(n));
            return text.find(until) != std::string::npos;
        });
        return text;
    }

    std::shared_ptr<const dvrRecorderStatus> published() const {
        return dvrCore::instance()->statusPublication().latest();
    }

    const dvrRecorderStatus::Camera* camera(const dvrRecorderStatus& status, const std::string& name) const {
        for (const auto& c : status.cameras)
            if (c.name == name)
                return &c;
        // Null when no camera has that name. Callers dereference the result without a check.
        return nullptr;
    }

    dvrInputPipe input;
    dvrInputPipe answers;
    std::unique_ptr<dvrHeadlessRecorder> recorder;
    std::thread mainLoop;
    int port = 0;
};

TEST_F(dvrRecorderStatusTest, AnswersAtOnceWhileACameraIsStuckAndTheIndexIsLocked) {
    dvrCamera* gate = dvrCore::instance()->findCamera("Gate");
    ASSERT_NE(gate, nullptr);
    // Waits for a first recorded frame, so capture is running before the locks are taken.
    ASSERT_TRUE(eventually([&] { return gate->statistics().framesRecorded() > 0; }));
    const std::string index = directory.file("drives/d/capture/index.db");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(index.c_str(), &other), SQLITE_OK);
    // The recorder's inserter may hold the write lock for a moment: wait for our turn.
    sqlite3_busy_timeout(other, 10000);
    // From here until the ROLLBACK, this connection holds SQLite's exclusive lock, so the recorder
    // cannot write the index.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        // The camera's capture pass cannot get past its locks now, as if its device hung in grab.
        std::lock_guard<std::recursive_mutex> codec(gate->codecLock());
        std::lock_guard<std::recursive_mutex> image(gate->imageLock());

        // The answer is collected until its "\nStorage:" line, and Gate must still be listed in
        // it.
        EXPECT_NE(type("status", "\nStorage:").find("\n  Gate "), std::string::npos);
        dvrHTTPExchange json = dvrHTTPExchange::get(port, "/status.json");
        EXPECT_EQ(json.status, 200) << json.raw;
        EXPECT_EQ(json.headers["content-type"], "application/json");
        EXPECT_NE(json.body.find("\"name\": \"Gate\""), std::string::npos) << json.body;
        dvrHTTPExchange metrics = dvrHTTPExchange::get(port, "/metrics");
        EXPECT_EQ(metrics.status, 200) << metrics.raw;
        EXPECT_NE(metrics.body.find("mirdal_camera_frames_grabbed_total{camera=\"Gate\",board=\"Card\"}"),
                  std::string::npos);
        // The stuck camera soon shows that no pictures arrive; the other one goes on.
        EXPECT_TRUE(eventually([&] {
            auto status = published();
            // Gate must show no pictures while Hall still shows pictures.
            return status && !camera(*status, "Gate")->pictures && camera(*status, "Hall")->pictures;
        }));
        EXPECT_NE(type("status", "\nStorage:").find("no pictures"), std::string::npos);
    }
    // Releasing the lock and closing the connection let the index be written again. With the
    // camera locks already released, Gate's pictures must come back.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(eventually([&] {
        auto status = published();
        return status && camera(*status, "Gate")->pictures;
    }));
}

TEST_F(dvrRecorderStatusTest, FiguresAgreeWithTheCamerasAndTheIndex) {
    const std::string index = directory.file("drives/d/capture/index.db");
    // The meter gives its first figure after five seconds; the inserter commits every ten.
    ASSERT_TRUE(eventually([&] {
        auto status = published();
        return status && camera(*status, "Gate")->measuredFramerate > 0 && camera(*status, "Hall")->measuredFramerate > 0;
    }));
    auto status = published();
    // Measured rates must be within 10% of the configured 10 and 5 frames per second.
    EXPECT_NEAR(camera(*status, "Gate")->measuredFramerate, 10.0f, 1.0f);
    EXPECT_NEAR(camera(*status, "Hall")->measuredFramerate, 5.0f, 0.5f);
    EXPECT_EQ(camera(*status, "Gate")->number, 1);
    EXPECT_EQ(camera(*status, "Hall")->input, 1);
    EXPECT_TRUE(camera(*status, "Gate")->signal);
    ASSERT_TRUE(status->storage.present);
    EXPECT_EQ(status->storage.pageFile, directory.file("drives/d/capture/mrd0000.tt"));

    // The count kept as rows come and go is the index's own (read while no commit is under way).
    std::vector<dvrIndexRow> rows;
    ASSERT_TRUE(eventually([&] {
        rows = readAllRows(index);
        status = published();
        // The index is read twice, and the result is accepted only when both reads and the
        // published count agree, so a commit landing between them is not taken for a mismatch.
        return !rows.empty() && status->storage.indexRows == rows.size() && readAllRows(index).size() == rows.size();
    })) << rows.size() << " rows, status says " << status->storage.indexRows;
    std::int64_t oldest = rows.front().time, newest = rows.front().time;
    for (const dvrIndexRow& row : rows) {
        oldest = std::min(oldest, row.time);
        newest = std::max(newest, row.time);
    }
    EXPECT_EQ(status->storage.oldestRecording, oldest);
    // The published newest time may lie past the newest committed row, but never past the time of
    // the snapshot itself.
    EXPECT_GE(status->storage.newestRecording, newest);
    EXPECT_LE(status->storage.newestRecording, status->time);
    // Frames stored may exceed the rows committed so far, never fall below them.
    EXPECT_GE(status->storage.framesStored, rows.size());

    // An empty until returns after the first read; the effect of stop is checked through the
    // published status below.
    type("stop", "");
    ASSERT_TRUE(eventually([&] {
        auto stopped = published();
        // After stop, capture is off, Gate's recording reads "off" and Hall no longer runs.
        return !stopped->capturing && camera(*stopped, "Gate")->recording == "off" &&
               !camera(*stopped, "Hall")->running;
    }));
}

} // namespace
