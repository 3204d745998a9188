#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <regex>
#include <utility>
#include <vector>
#include <stdexcept>
#include <string>

#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrDecodedPicture.h"
#include "tests/support/net/dvrDemoRecorder.h"
#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/net/dvrRawSocket.h"

// Two headless demo recorders on this computer: the second shows the first one's cameras
// through a client board, in its own snapshot server.
namespace {

int freePort() {
    dvrRawSocket probe = dvrRawSocket::listenOnLoopback();
    return probe.port();
}

// The picture of a camera, once the snapshot server has one; empty when none came in time.
dvrDecodedPicture pictureOf(int port, int camera) {
    dvrDecodedPicture picture;
    eventually([&] {
        try {
            dvrHTTPExchange answer = dvrHTTPExchange::get(port, "/camera/" + std::to_string(camera));
            return answer.status == 200 && picture.decodeJpeg(answer.body);
        } catch (const std::runtime_error&) {
            return false;
        }
    });
    return picture;
}

double meanDifference(const dvrDecodedPicture& a, const dvrDecodedPicture& b) {
    if (a.rgb.empty() || a.rgb.size() != b.rgb.size())
        return 1e9;
    double sum = 0;
    for (std::size_t at = 0; at < a.rgb.size(); ++at)
        sum += std::abs(int(a.rgb[at]) - int(b.rgb[at]));
    return sum / static_cast<double>(a.rgb.size());
}

// A demo recorder that serves its cameras remotely to a user who may see and adjust them; each
// test starts a demo recorder beside it whose client board Far shows them.
class dvrTwoRecordersTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<dvrDemoRecorder>(serverDirectory, MIRDAL_PROGRAM, MIRDAL_RESOURCE_DIRECTORY,
                                                   "set board Remote port int " + std::to_string(remotePort) +
                                                       "\nadduser viewer secret\nset user viewer c_remote int 1\n"
                                                       "set user viewer c_live int 1\nset user viewer c_camadjust int 1\n");
        ASSERT_TRUE(server->waitForPictures()) << server->output();
    }
    // Far logs in at once, after the extra lines.
    std::unique_ptr<dvrDemoRecorder> startClient(const std::string& extra = "",
                                                 const std::vector<std::string>& arguments = {}) {
        return std::make_unique<dvrDemoRecorder>(
            clientDirectory, MIRDAL_PROGRAM, MIRDAL_RESOURCE_DIRECTORY,
            "set board Remote port int " + std::to_string(freePort()) +
                "\naddcard client Far\nset board Far host string 127.0.0.1\nset board Far port int " +
                std::to_string(remotePort) +
                "\nset board Far username string viewer\nset board Far password string secret\n" + extra +
                "set board Far autoconnect int 1\n",
            arguments);
    }

    const int remotePort = freePort();
    dvrTemporaryDirectory serverDirectory;
    dvrTemporaryDirectory clientDirectory;
    std::unique_ptr<dvrDemoRecorder> server;
};

TEST_F(dvrTwoRecordersTest, TheClientShowsTheServersCamerasAndForwardsSettings) {
    std::unique_ptr<dvrDemoRecorder> client = startClient();
    // The client's own five cameras come first, then Far_0 to Far_4 in the server's order.
    const int own = client->cameraCount();
    dvrDecodedPicture proxyCorridor = pictureOf(client->port(), own + 2);
    ASSERT_FALSE(proxyCorridor.rgb.empty()) << client->output();
    // Taken after the proxy's: the first pictures of a starting recorder are not yet its camera's.
    dvrDecodedPicture corridor = pictureOf(server->port(), 2);
    EXPECT_LT(meanDifference(corridor, proxyCorridor), 12.0) << "the still camera looks the same";


    dvrDecodedPicture entrance = pictureOf(client->port(), own + 1);
    EXPECT_TRUE(eventually([&] { return meanDifference(entrance, pictureOf(client->port(), own + 1)) > 0.5; }))
        << "the moving camera moves";

    client->send("set camera Far_1 brightness int 77");
    const std::string saved = serverDirectory.file("saved.mrd");
    EXPECT_TRUE(eventually([&] {
        server->send("savesettings " + saved);
        return serverDirectory.read("saved.mrd").find("set camera Corridor brightness int 77") != std::string::npos;
    })) << server->output();
    client->send("savesettings " + clientDirectory.file("saved.mrd"));
    EXPECT_TRUE(eventually([&] { return !clientDirectory.read("saved.mrd").empty(); }));
    EXPECT_EQ(clientDirectory.read("saved.mrd").find("secret"), std::string::npos);
    EXPECT_EQ(clientDirectory.read("saved.mrd").find("Far_1"), std::string::npos);
}

// The names and states of the client board's cameras in the recorder's status page.
std::vector<std::pair<std::string, std::string>> proxiesOf(int port) {
    std::vector<std::pair<std::string, std::string>> found;
    std::string page;
    try {
        page = dvrHTTPExchange::get(port, "/status.json").body;
    } catch (const std::runtime_error&) {
        return found;
    }
    const std::regex entry(R"re("name":\s*"([^"]*)",\s*"board":\s*"Far".*?"state":\s*"([^"]*)")re");
    for (auto at = std::sregex_iterator(page.begin(), page.end(), entry); at != std::sregex_iterator(); ++at)
        found.emplace_back((*at)[1], (*at)[2]);
    return found;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST_F(dvrTwoRecordersTest, AStoppedServerIsPingedThenReconnectedWithTheSameProxies) {
    // Verbose, the client logs the requests it sends (the pings among them).
    std::unique_ptr<dvrDemoRecorder> client =
        startClient("set board Far keepalive int 1\nset board Far timeout int 1\n", {"--verbose"});
    const int own = client->cameraCount();
    ASSERT_FALSE(pictureOf(client->port(), own + 1).rgb.empty()) << client->output();
    const auto names = [&] {
        std::vector<std::string> list;
        for (const auto& [name, state] : proxiesOf(client->port()))
            list.push_back(name);
        return list;
    };
    // The status page is gathered now and then: the proxies show there a moment after they are made.
    std::vector<std::string> before;
    ASSERT_TRUE(eventually([&] { return (before = names()).size() == 5; })) << client->output();
    const std::string ping = " -1 4 ping] sent";
    const std::size_t pings = occurrences(client->output(), ping);
    ASSERT_GE(pings, 1u) << "the ping after the login";

    // Stopped, the server answers nothing: a ping, then new connections, the proxies kept waiting.
    server->pause();
    EXPECT_TRUE(eventually([&] { return occurrences(client->output(), ping) > pings; })) << client->output();
    EXPECT_TRUE(eventually([&] { return client->output().find("[CLIENT] Disconnecting!") != std::string::npos; }));
    EXPECT_TRUE(eventually([&] {
        const auto proxies = proxiesOf(client->port());
        return proxies.size() == 5 && std::all_of(proxies.begin(), proxies.end(), [](const auto& proxy) {
                   return proxy.second == "waiting for images";
               });
    }));
    EXPECT_EQ(names(), before);

    server->resume();
    EXPECT_TRUE(eventually([&] { return occurrences(client->output(), "[CLIENT] Login successful!") >= 2; }))
        << client->output();
    EXPECT_TRUE(eventually([&] { return names() == before; }));
    const dvrDecodedPicture resumed = pictureOf(client->port(), own + 1);
    EXPECT_TRUE(eventually([&] { return meanDifference(resumed, pictureOf(client->port(), own + 1)) > 0.5; }))
        << "the moving camera moves again";
}

} // namespace
