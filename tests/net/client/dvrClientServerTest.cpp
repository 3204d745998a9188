#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "cameras/image/dvrImage.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrSettingSet.h"
#include "engine/dvrCore.h"
#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrBoard_server.h"
#include "net/remote/dvrCamera_client.h"
#include "net/remote/dvrCamera_remoteviewer.h"
#include "net/remote/dvrView_remote.h"
#include "net/remote/dvrView_server.h"
#include "playback/dvrCalendarDay.h"
#include "tests/net/remote/dvrServerFixture.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/cameras/dvrTestH264Stream.h"
#include "tests/support/cameras/dvrUyvyPicture.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrPatternCamera.h"
#include "tests/support/playback/dvrRecordedStore.h"

namespace {

// A second recorder's client board in the same core as the server: the refresh of both is
// driven by the test thread, which is the only one that changes the camera list.
class dvrClientServerTest : public dvrServerTest {
protected:
    void SetUp() override {
        dvrServerTest::SetUp();
        stopRefresh = true;
        refresher.join();
        console->run("set user alice c_live int 1");
        console->run("set user alice c_camadjust int 1");
        ASSERT_EQ(console->run("start"), 1); // cameras get their pictures
        ASSERT_EQ(console->run("addcard client C"), 1);
        console->run("set board C host string 127.0.0.1");
        console->run("set board C port int " + std::to_string(port()));
        console->run("set board C username string alice");
        console->run("set board C password string secret");
        client = dynamic_cast<dvrBoard_client*>(core->findBoard("C"));
        ASSERT_NE(client, nullptr);
    }
    template <typename Condition> bool refreshUntil(Condition condition) {
        return eventually([&] {
            server->update();
            client->update();
            console->drainQueue();
            return condition();
        });
    }
    dvrCamera_client* proxy(const char* name) { return dynamic_cast<dvrCamera_client*>(core->findCamera(name)); }

    dvrBoard_client* client = nullptr;
};

// Mean absolute difference of two UYVY pictures of the same size, over their bytes.
double meanDifference(const std::vector<std::uint8_t>& x, const std::vector<std::uint8_t>& y) {
    if (x.empty() || x.size() != y.size())
        return 1e9;
    double sum = 0;
    for (std::size_t at = 0; at < x.size(); ++at)
        sum += std::abs(int(x[at]) - int(y[at]));
    return sum / static_cast<double>(x.size());
}

// The same for two cameras' pictures in any format (proxies' pictures are planar).
double meanDifference(dvrCamera& a, dvrCamera& b) {
    std::lock_guard<std::recursive_mutex> first(a.imageLock());
    std::lock_guard<std::recursive_mutex> second(b.imageLock());
    dvrImage* x = a.getImage();
    dvrImage* y = b.getImage();
    return x && y ? meanDifference(dvrUyvyPicture(*x), dvrUyvyPicture(*y)) : 1e9;
}

TEST_F(dvrClientServerTest, ProxiesShowTheServersCamerasAndForwardTheirSettings) {
    console->run("set board C connect int 1");
    ASSERT_TRUE(refreshUntil([&] { return client->hasCameraList(); }));
    dvrCamera_client* gate = proxy("C_0");
    ASSERT_NE(gate, nullptr) << log.all();
    EXPECT_EQ(gate->getSettings()->getText("original"), "Gate");
    EXPECT_EQ(proxy("C_1"), nullptr) << "Yard is in a group alice is not in";

    auto* source = static_cast<dvrPatternCamera*>(core->findCamera("Gate"));
    ASSERT_NE(source, nullptr);
    gate->requestVideo(true);
    int step = 0;
    ASSERT_TRUE(refreshUntil([&] {
        source->paint({200, 40, 40}, {40, 40, 200});
        return gate->grab();
    }));
    // The picture keeps arriving; once it has settled it matches the server's.
    EXPECT_TRUE(refreshUntil([&] {
        source->paint({200, 40, 40}, {40, 40, 200});
        gate->grab();
        return ++step > 5 && meanDifference(*source, *gate) < 6.0;
    })) << meanDifference(*source, *gate);
    EXPECT_EQ(gate->getStatus(), dvrCamera::imagesArriving);

    console->run("set camera C_0 brightness int 77");
    console->run("set camera C_0 resolution int 1");
    ASSERT_TRUE(refreshUntil([&] { return source->getSettings()->getInt("brightness") == 77; }));
    dvrTemporaryDirectory directory;
    const std::string path = directory.path() + "/saved.mrd";
    ASSERT_EQ(console->run("savesettings " + path), 1);
    std::ifstream file(path);
    std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("set camera Gate brightness int 77"), std::string::npos);
    EXPECT_EQ(saved.find("C_0"), std::string::npos) << "proxies are not saved";
    EXPECT_EQ(saved.find("secret"), std::string::npos) << "the client's password is saved scrambled";
    EXPECT_NE(saved.find(scrambledSecret), std::string::npos);
    EXPECT_EQ(source->getSettings()->getInt("resolution"), 0) << "resolution stays local and is not sent";

    console->run("set board C disconnect int 1");
    EXPECT_TRUE(refreshUntil([&] { return !client->isBusy() && !proxy("C_0"); }));
}

// A line of /proc/self/status as a number ("Threads", "VmRSS" in kB).
long processStatus(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

TEST_F(dvrClientServerTest, ConnectingAndDisconnectingAgainLeavesNoThreadsOrMemoryBehind) {
    auto cycle = [&](int number) {
        console->run("set board C connect int 1");
        ASSERT_TRUE(refreshUntil([&] { return client->hasCameraList() && proxy("C_0"); })) << number;
        proxy("C_0")->requestVideo(true);
        console->run("set board C disconnect int 1");
        ASSERT_TRUE(refreshUntil([&] { return !client->isBusy() && server->connectionCount() == 0 && !proxy("C_0"); }))
            << number;
    };
    for (int number = 0; number < 20; ++number)
        cycle(number);
    const long threads = processStatus("Threads");
    [[maybe_unused]] const long memory = processStatus("VmRSS");
    for (int number = 20; number < 200; ++number)
        cycle(number);
    EXPECT_EQ(processStatus("Threads"), threads);
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed memory in quarantine (and checks for leaks itself).
    EXPECT_LT(processStatus("VmRSS") - memory, 16 * 1024) << "kB";
#endif
}

constexpr std::int64_t base = 1700000000;
constexpr std::int64_t later = base + 3 * 86400;
constexpr int timeReportPeriod = dvrView_remote::timePeriodMilliseconds;

// The server plays a store the test records: Gate for ten seconds from base and two seconds
// three days on.
class dvrRemotePlaybackTest : public dvrClientServerTest {
protected:
    void SetUp() override {
        dvrClientServerTest::SetUp();
        console->run("set user alice c_rec int 1");
        server->setViewSource([this] { return dvrView_server::open(store->store(), {}); });
        dvrCamera* live = core->findCamera("Gate");
        gate.pair = {live->getBoardId(), live->getInput()};
        record();
        if (IsSkipped())
            return;
        store->close();
        console->run("set board C timeout int 1");
        console->run("set board C connect int 1");
        ASSERT_TRUE(refreshUntil([&] { return client->hasCameraList(); }));
    }
    virtual void record() {
        store->record({gate}, base, 10, 5);
        store->record({gate}, later, 2, 5);
    }
    std::vector<std::int64_t> heldSeconds(dvrView_remote& view) {
        std::vector<std::int64_t> seconds;
        view.timesInRange(base - 100, later + 100, seconds, nullptr);
        return seconds;
    }
    // The smallest mean difference between the camera's picture and the pictures recorded
    // within [from, to].
    double closestRecorded(dvrCamera& camera, std::int64_t from, std::int64_t to) {
        std::lock_guard<std::recursive_mutex> guard(camera.imageLock());
        dvrImage* image = camera.getImage();
        const std::vector<std::uint8_t> shown = image ? dvrUyvyPicture(*image) : std::vector<std::uint8_t>();
        double closest = 1e9;
        for (const dvrRecordedStore::Frame& frame : store->framesOf(gate.pair))
            if (frame.time >= from && frame.time <= to)
                closest = std::min(closest, meanDifference(dvrRecordedStore::picture(gate, frame.picture), shown));
        return closest;
    }
    static std::int64_t secondsOf(const dvrCamera& camera) { return camera.getCaptureTime().seconds; }

    dvrRecordedStore::Camera gate;
    std::unique_ptr<dvrRecordedStore> store = std::make_unique<dvrRecordedStore>();
};

TEST_F(dvrRemotePlaybackTest, ARemoteViewFollowsTheServersRecordings) {
    auto view = std::make_unique<dvrView_remote>(*client);
    view->seek(base + 2, 0);
    std::vector<std::int64_t> expected;
    for (std::int64_t second = base; second < base + 10; ++second)
        expected.push_back(second);
    EXPECT_TRUE(refreshUntil([&] {
        auto held = heldSeconds(*view);
        return std::includes(held.begin(), held.end(), expected.begin(), expected.end());
    }));
    EXPECT_TRUE(refreshUntil([&] { return view->position().seconds == base + 2; }));

    std::vector<dvrCalendarDay> days;
    const dvrCalendarDay first = dvrCalendarDay::of(base);
    const dvrCalendarDay third = dvrCalendarDay::of(later);
    ASSERT_TRUE(view->daysWithRecordings(first.month, first.year, days));
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].day, first.day);
    EXPECT_EQ(days[1].day, third.day);

    // Held, the view keeps the position it is given while the server reports base + 2; released,
    // the server's view goes there too (reports already under way may still say base + 2), so its
    // reports then keep the position where it is.
    auto staysAt = [&](std::int64_t second) {
        for (int look = 0; look < 20; ++look) {
            std::this_thread::sleep_for(std::chrono::milliseconds(timeReportPeriod));
            if (view->position().seconds != second)
                return false;
        }
        return true;
    };
    view->setHold(true);
    view->seek(base + 6, 0);
    EXPECT_TRUE(staysAt(base + 6));
    view->setHold(false);
    EXPECT_TRUE(refreshUntil([&] { return view->position().seconds == base + 6; }));
    EXPECT_TRUE(staysAt(base + 6)) << view->position().seconds - base;

    // With the server gone the calendar waits at most the connection time-out.
    server->stop();
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(view->daysWithRecordings(first.month, first.year, days));
    EXPECT_TRUE(days.empty());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    view.reset();
}

TEST_F(dvrRemotePlaybackTest, APlayedProxyShowsTheRecordingsAtTheViewsTime) {
    auto view = std::make_unique<dvrView_remote>(*client);
    const dvrCameraPair played{client->getId(), 0};
    dvrCamera_client* proxyGate = proxy("C_0");
    ASSERT_NE(proxyGate, nullptr);
    EXPECT_FALSE(proxyGate->isPlaybackMode());
    EXPECT_EQ(view->cameraFor(played), proxyGate);
    EXPECT_EQ(view->cameraFor(played), proxyGate);
    EXPECT_TRUE(proxyGate->isPlaybackMode());
    EXPECT_EQ(view->cameraFor({client->getId(), 1}), nullptr) << "Yard has no proxy";
    EXPECT_EQ(view->cameraFor({client->getId() + 1, 0}), nullptr) << "not this board's";
    // A camera window of the remote viewer names the camera by board and index.
    dvrCamera_remoteviewer window(*client, *proxyGate);
    EXPECT_EQ(window.getBoard(), client);
    EXPECT_EQ(window.getName(), "C_0");
    EXPECT_EQ(view->cameraFor(window.camera()), proxyGate);

    // Frames take the view's time when they arrive; the first after a seek may still meet a report
    // from before it, so the view plays and later frames are looked at.
    auto playedWithin = [&](std::int64_t from, std::int64_t to) {
        return refreshUntil([&] {
            proxyGate->grab();
            const std::int64_t second = secondsOf(*proxyGate);
            return second >= from && second <= to && proxyGate->getSettings()->getInt("activity") == 1;
        });
    };
    proxyGate->requestVideo(true);
    view->setSpeed(1);
    view->seek(base + 2, 0);
    ASSERT_TRUE(playedWithin(base + 2, base + 9)) << secondsOf(*proxyGate) - base;
    const std::int64_t shown = secondsOf(*proxyGate);
    EXPECT_LT(closestRecorded(*proxyGate, shown - 1, shown + 1), 3.0) << "a recorded picture, not the live one";
    // Paused, no frame comes, and the camera stays active as long as the position is near its last.
    view->setSpeed(0);
    for (int report = 0; report < 5; ++report) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeReportPeriod));
        EXPECT_EQ(proxyGate->getSettings()->getInt("activity"), 1);
    }

    // Nothing is recorded here: no frame comes, and more than two seconds from the last one the
    // camera is no longer active.
    view->seek(base + 100, 0);
    EXPECT_TRUE(refreshUntil([&] { return proxyGate->getSettings()->getInt("activity") == 0; }));
    EXPECT_LT(secondsOf(*proxyGate), base + 10);
    view->setSpeed(1);
    view->seek(base + 5, 0);
    EXPECT_TRUE(playedWithin(base + 5, base + 9)) << secondsOf(*proxyGate) - base;

    // Without the view the proxy shows the live camera again, at the local time.
    view.reset();
    EXPECT_FALSE(proxyGate->isPlaybackMode());
    const std::int64_t started = std::time(nullptr);
    auto* liveGate = static_cast<dvrPatternCamera*>(core->findCamera("Gate"));
    EXPECT_TRUE(refreshUntil([&] {
        liveGate->paint({200, 40, 40}, {40, 40, 200});
        return proxyGate->grab() && secondsOf(*proxyGate) >= started;
    }));
}

TEST_F(dvrRemotePlaybackTest, AProxyThatGoesAwayLeavesTheView) {
    dvrView_remote view(*client);
    const dvrCameraPair played{client->getId(), 0};
    ASSERT_NE(view.cameraFor(played), nullptr);
    console->run("set board C disconnect int 1");
    ASSERT_TRUE(refreshUntil([&] { return !client->isBusy() && !proxy("C_0"); }));
    view.activity();
    EXPECT_EQ(view.cameraFor(played), nullptr);

    console->run("set board C connect int 1");
    ASSERT_TRUE(refreshUntil([&] { return client->hasCameraList() && proxy("C_0"); }));
    dvrCamera* again = view.cameraFor(played);
    EXPECT_EQ(again, proxy("C_0"));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isPlaybackMode());
}

// The server plays a camera's H.264 recording of 1920 x 1080 whose every frame is above 256 KiB,
// compressed for the client at the highest quality.
class dvrLargeRemotePlaybackTest : public dvrRemotePlaybackTest {
protected:
    void record() override {
        gate = {gate.pair, "H264", 1920, 1080, 5};
        const std::vector<dvrTestH264Frame> frames = dvrTestH264Stream::encode(gate.width, gate.height, 10, 5);
        if (frames.empty())
            GTEST_SKIP() << "no libx264";
        store->recordStream(gate, base, 5, frames);
        console->run("set board C quality int 100");
    }
};

TEST_F(dvrLargeRemotePlaybackTest, AProxyShowsLargeRecordedFrames) {
    auto view = std::make_unique<dvrView_remote>(*client);
    dvrCamera_client* proxyGate = proxy("C_0");
    ASSERT_NE(proxyGate, nullptr);
    ASSERT_EQ(view->cameraFor({client->getId(), 0}), proxyGate);
    proxyGate->requestVideo(true);
    view->setSpeed(1);
    view->seek(base, 0);
    // At the highest quality the first frame, an intra frame, is above 256 KiB too.
    EXPECT_TRUE(refreshUntil([&] {
        if (!proxyGate->grab() || proxyGate->statistics().lastCompressedSize() <= 262144)
            return false;
        std::lock_guard<std::recursive_mutex> guard(proxyGate->imageLock());
        const dvrImage* image = proxyGate->getImage();
        return image && image->width() == 1920 && image->height() == 1080;
    }));
    EXPECT_FALSE(log.contains("was refused")) << log.all();
    view.reset();
}

} // namespace
