#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "core/console/dvrConsole.h"
#include "engine/dvrCore.h"
#include "net/remote/dvrBoard_server.h"
#include "tests/net/remote/dvrServerFixture.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/net/dvrPatternCamera.h"
#include "tests/support/net/dvrRemoteExchange.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The server with its login times shortened, so the limits on logins show in about a second:
// one second to log in, failed logins answered after 10, 20, 40, then 80 ms.
class dvrServerLimitsTest : public dvrServerTest {
protected:
    dvrServerLimitsTest() {
        timing.loginTime = 1s;
        timing.loginDelays = {10ms, 80ms};
    }
};

std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Bytes the allocator has handed out and not taken back.
std::size_t bytesAllocated() { return mallinfo2().uordblks; }

TEST_F(dvrServerLimitsTest, AConnectionThatDoesNotLogInInTimeIsClosed) {
    dvrRemoteExchange member(port());
    ASSERT_EQ(member.login("alice", scrambledSecret), "login successful");
    const auto begin = Clock::now();
    dvrRemoteExchange stranger(port());
    stranger.send("ping\r\n");
    EXPECT_EQ(stranger.readLine().rfind("100 pong ", 0), 0u) << "served until the time is up";
    EXPECT_TRUE(stranger.closedByServer());
    EXPECT_GE(Clock::now() - begin, 1s);
    EXPECT_TRUE(log.contains("[SERVER] No login from 127.0.0.1 in time."));
    member.send("ping\r\n");
    EXPECT_EQ(member.readLine().rfind("100 pong ", 0), 0u) << "a logged-in connection stays";
}

TEST_F(dvrServerLimitsTest, FailedLoginsWaitLongerEachTimeAndTheFifthCloses) {
    dvrRemoteExchange client(port());
    const std::chrono::milliseconds waits[] = {10ms, 20ms, 40ms, 80ms, 80ms};
    for (std::chrono::milliseconds wait : waits) {
        const auto begin = Clock::now();
        EXPECT_EQ(client.login("alice", "wrong"), "login failed");
        EXPECT_GE(Clock::now() - begin, wait) << "no reply before its delay";
    }
    EXPECT_TRUE(client.closedByServer());
    EXPECT_TRUE(log.contains("[SERVER] Closing the connection with 127.0.0.1 after 5 failed logins."));
}

TEST_F(dvrServerLimitsTest, TenFailuresRefuseTheAddressEvenTheRightPassword) {
    for (int connection = 0; connection < 2; ++connection) {
        dvrRemoteExchange client(port());
        for (int failure = 0; failure < 5; ++failure)
            ASSERT_EQ(client.login("alice", "wrong"), "login failed");
        EXPECT_TRUE(client.closedByServer());
    }
    dvrRemoteExchange client(port());
    EXPECT_EQ(client.login("alice", scrambledSecret), "login failed");
    EXPECT_TRUE(log.contains("[SERVER] Login as alice from 127.0.0.1 refused: too many failed logins."));
}

TEST_F(dvrServerLimitsTest, TenThousandConnectionsLeaveThreadsAndMemoryAsTheyWere) {
    // Sixteen at a time, each served (it answers a ping) before it is closed.
    auto cycle = [this](int connections) {
        for (int done = 0; done < connections; done += 16) {
            std::vector<std::unique_ptr<dvrRemoteExchange>> batch;
            for (int i = 0; i < 16; ++i)
                batch.push_back(std::make_unique<dvrRemoteExchange>(port()));
            for (auto& client : batch)
                client->send("ping\r\n");
            for (auto& client : batch)
                ASSERT_EQ(client->readLine().rfind("100 pong ", 0), 0u) << "connection " << done;
            batch.clear();
            ASSERT_TRUE(eventually([this] { return server->connectionCount() == 0; }));
            log.clear();
        }
    };
    // The first connections make what is kept for all (the login guard, the log's buffers).
    cycle(160);
    ASSERT_TRUE(eventually([this] { return server->connectionCount() == 0; }));
    const std::size_t threads = threadCount();
    const std::size_t bytes = bytesAllocated();
    cycle(10000);
    EXPECT_TRUE(eventually([&] { return threadCount() == threads; })) << threadCount() << " threads, " << threads
                                                                        << " at the start";
    // A leak of even 100 bytes a connection would show as a megabyte.
    EXPECT_LT(bytesAllocated(), bytes + (1u << 20)) << "from " << bytes;
}

TEST_F(dvrServerLimitsTest, AViewerThatStopsReadingIsDroppedWhileTheOtherKeepsItsFrames) {
    console->run("set user alice c_live int 1");
    ASSERT_EQ(console->run("start"), 1);
    auto* gate = static_cast<dvrPatternCamera*>(core->findCamera("Gate"));
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        for (int step = 0; painting; ++step) {
            const auto shade = static_cast<std::uint8_t>(step * 7);
            gate->paint({shade, 0, 0}, {0, shade, 200});
            std::this_thread::sleep_for(20ms);
        }
    });
    dvrRemoteExchange reader(port());
    dvrRemoteExchange stalled(port());
    // A small receive buffer fills after a few frames.
    const int small = 4096;
    ::setsockopt(stalled.descriptor(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    for (dvrRemoteExchange* viewer : {&reader, &stalled}) {
        ASSERT_EQ(viewer->login("alice", scrambledSecret), "login successful");
        viewer->ask("listcameras", 2);
        viewer->request(7, 10, "getvideo 0");
    }
    // The pattern's frames are small; listings every 10 ms fill the stalled connection sooner.
    for (int id = 20; id < 30; ++id)
        stalled.request(id, 10, "listcameras");
    // The reader counts its frames per second until the stalled viewer is dropped, which its
    // 5 s send time-out allows no sooner than 5 s after the stall began.
    const auto stallBegan = Clock::now();
    std::vector<int> framesPerSecond(1, 0);
    auto secondBegan = Clock::now();
    while (server->connectionCount() == 2 && Clock::now() - stallBegan < 60s) {
        auto response = reader.readResponse();
        ASSERT_TRUE(response.complete);
        if (!response.payload.empty())
            ++framesPerSecond.back();
        if (Clock::now() - secondBegan >= 1s) {
            framesPerSecond.push_back(0);
            secondBegan = Clock::now();
        }
    }
    const auto dropped = Clock::now() - stallBegan;
    painting = false;
    painter.join();
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_GE(dropped, 5s);
    ASSERT_GE(framesPerSecond.size(), 5u);
    // Paints come every 20 ms. The reader got frames in every whole second, never waiting for the
    // stalled send; at least one paint in five even where sanitizers slow the encoding down.
    for (std::size_t second = 0; second + 1 < framesPerSecond.size(); ++second)
        EXPECT_GE(framesPerSecond[second], 10) << "second " << second;
}

} // namespace
