#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(dvrTwoRecordersTest, TheClientShowsTheServersCamerasAndForwardsSettings) {
    const int remotePort = freePort();
    dvrTemporaryDirectory serverDirectory;
    dvrDemoRecorder server(serverDirectory, MIRDAL_PROGRAM, MIRDAL_RESOURCE_DIRECTORY,
                           "set board Remote port int " + std::to_string(remotePort) +
                               "\nadduser viewer secret\nset user viewer c_remote int 1\n"
                               "set user viewer c_live int 1\nset user viewer c_camadjust int 1\n");
    ASSERT_TRUE(server.waitForPictures()) << server.output();

    dvrTemporaryDirectory clientDirectory;
    dvrDemoRecorder client(clientDirectory, MIRDAL_PROGRAM, MIRDAL_RESOURCE_DIRECTORY,
                           "set board Remote port int " + std::to_string(freePort()) +
                               "\naddcard client Far\nset board Far host string 127.0.0.1\n"
                               "set board Far port int " + std::to_string(remotePort) +
                               "\nset board Far username string viewer\nset board Far password string secret\n"
                               "set board Far autoconnect int 1\n");
    // The client's own five cameras come first, then Far_0 to Far_4 in the server's order.
    const int own = client.cameraCount();
    dvrDecodedPicture proxyCorridor = pictureOf(client.port(), own + 2);
    ASSERT_FALSE(proxyCorridor.rgb.empty()) << client.output();
    // Taken after the proxy's: the first pictures of a starting recorder are not yet its camera's.
    dvrDecodedPicture corridor = pictureOf(server.port(), 2);
    EXPECT_LT(meanDifference(corridor, proxyCorridor), 12.0) << "the still camera looks the same";


    dvrDecodedPicture entrance = pictureOf(client.port(), own + 1);
    EXPECT_TRUE(eventually([&] { return meanDifference(entrance, pictureOf(client.port(), own + 1)) > 0.5; }))
        << "the moving camera moves";

    client.send("set camera Far_1 brightness int 77");
    const std::string saved = serverDirectory.file("saved.mrd");
    EXPECT_TRUE(eventually([&] {
        server.send("savesettings " + saved);
        return serverDirectory.read("saved.mrd").find("set camera Corridor brightness int 77") != std::string::npos;
    })) << server.output();
    client.send("savesettings " + clientDirectory.file("saved.mrd"));
    EXPECT_TRUE(eventually([&] { return !clientDirectory.read("saved.mrd").empty(); }));
    EXPECT_EQ(clientDirectory.read("saved.mrd").find("secret"), std::string::npos);
    EXPECT_EQ(clientDirectory.read("saved.mrd").find("Far_1"), std::string::npos);
}

} // namespace
