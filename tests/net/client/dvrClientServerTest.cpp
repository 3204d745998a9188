#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "cameras/image/dvrImage.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrSettingSet.h"
#include "engine/dvrCore.h"
#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrBoard_server.h"
#include "net/remote/dvrCamera_client.h"
#include "tests/net/remote/dvrServerFixture.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrPatternCamera.h"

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

// Mean absolute difference of two pictures of the same size and format, over their bytes.
double meanDifference(dvrCamera& a, dvrCamera& b) {
    std::lock_guard<std::recursive_mutex> first(a.imageLock());
    std::lock_guard<std::recursive_mutex> second(b.imageLock());
    dvrImage* x = a.getImage();
    dvrImage* y = b.getImage();
    if (!x || !y || x->frameSize() != y->frameSize())
        return 1e9;
    double sum = 0;
    for (std::size_t at = 0; at < x->frameSize(); ++at)
        sum += std::abs(int(x->captureBuffer()[at]) - int(y->captureBuffer()[at]));
    return sum / static_cast<double>(x->frameSize());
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
    const long memory = processStatus("VmRSS");
    for (int number = 20; number < 200; ++number)
        cycle(number);
    EXPECT_EQ(processStatus("Threads"), threads);
    EXPECT_LT(processStatus("VmRSS") - memory, 16 * 1024) << "kB";
}

} // namespace
