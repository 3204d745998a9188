#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrDemoRecorder.h"
#include "tests/support/net/dvrRawSocket.h"
#include "tests/support/net/dvrRemoteExchange.h"

// The headless demo recorder watched over the remote protocol: its motion maps mark motion only
// on the cameras that see moving objects.
namespace {

// Whether the frame payload's motion map (its last 198 bytes) marks any cell.
bool marksMotion(const std::string& payload) {
    const std::size_t header = payload.find("\r\n");
    if (header == std::string::npos || payload.size() < header + 2 + 198)
        return false;
    return std::any_of(payload.end() - 198, payload.end(), [](char byte) { return byte != 0; });
}

TEST(dvrServerDemoTest, MotionMapsMarkOnlyTheMovingCameras) {
    const int remotePort = dvrRawSocket::listenOnLoopback().port();
    dvrTemporaryDirectory directory;
    dvrDemoRecorder demo(directory, MIRDAL_PROGRAM, MIRDAL_RESOURCE_DIRECTORY,
                         "set board Remote port int " + std::to_string(remotePort) +
                             "\nadduser viewer secret\nset user viewer c_remote int 1\nset user viewer c_live int 1\n");
    ASSERT_TRUE(demo.waitForPictures()) << demo.output();
    dvrRemoteExchange client(remotePort);
    ASSERT_EQ(client.login("viewer", "]4f595f4e5948"), "login successful") << demo.output();
    client.ask("listcameras", 2);
    // The card's cameras: Entrance and Yard see moving objects, Corridor and Storeroom do not.
    const bool moving[4] = {true, false, true, false};
    for (int camera = 0; camera < 4; ++camera)
        client.request(10 + camera, 40, "getvideo " + std::to_string(camera));
    int frames[4] = {0, 0, 0, 0};
    bool marked[4] = {false, false, false, false};
    for (int response = 0; response < 4000 && *std::min_element(frames, frames + 4) < 30; ++response) {
        auto answer = client.readResponse();
        ASSERT_TRUE(answer.complete) << demo.output();
        const int camera = answer.id - 10;
        if (camera < 0 || camera > 3 || answer.payload.empty())
            continue;
        ++frames[camera];
        marked[camera] = marked[camera] || marksMotion(answer.payload);
    }
    for (int camera = 0; camera < 4; ++camera) {
        EXPECT_GE(frames[camera], 30) << "camera " << camera;
        EXPECT_EQ(marked[camera], moving[camera]) << "camera " << camera;
    }
}

} // namespace
