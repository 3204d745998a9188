/*
 * Tests of the remote-access server as clients see it: each test opens dvrRemoteExchange
 * connections to the fixture's server, sends protocol lines, and checks the replies, whether the
 * server closed the socket, and the captured log. They cover what is served before a login,
 * password and right checks, per-group camera listings, malformed request headers, periodic
 * requests and their bound, failed-login delays, the connection limit, console lines sent by
 * clients, and live video for two viewers. The final test builds a camera listing from a camera
 * table alone, with no server, to check the size listed before and after a camera's init.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "cameras/image/dvrImage.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrSettingSet.h"
#include "engine/dvrCore.h"
#include "net/http/dvrHTTPCameraTable.h"
#include "net/remote/dvrBoard_server.h"
#include "net/remote/dvrRemoteCameraListing.h"
#include "tests/net/remote/dvrServerFixture.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/net/dvrPatternCamera.h"
#include "tests/support/net/dvrRemoteExchange.h"

namespace {

TEST_F(dvrServerTest, BeforeALoginOnlyVersionPingAndLoginAreServed) {
    dvrRemoteExchange client(port());
    // The header announces 11 bytes, exactly the length of "versioninfo", which follows with no
    // line end; id 5 with period -1 asks for one response.
    client.send("request 5 -1 11\r\nversioninfo");
    auto version = client.readResponse();
    EXPECT_EQ(version.id, 5);
    EXPECT_EQ(version.payload, "2 Mirdal DVR Remote\r\n");

    client.send("ping\r\n");
    std::string pong = client.readLine();
    ASSERT_EQ(pong.rfind("100 pong ", 0), 0u) << pong;
    // The number after the nine-character "100 pong " prefix is the server's clock in seconds, so
    // it must be above 1700000000 rather than zero.
    EXPECT_GT(std::stoll(pong.substr(9)), 1700000000);

    // Lines that need a login are ignored; requests get "access denied" and are never kept.
    client.send("delrequest 1\r\nconsole quit\r\n");
    client.request(6, 20, "listcameras");
    EXPECT_EQ(client.readResponse().payload, "access denied");
    // Request 7 runs once; if the refused periodic request 6 had been kept, a response with id 6
    // could come before it.
    client.request(7, -1, "ping");
    auto ping = client.readResponse();
    EXPECT_EQ(ping.id, 7) << "the refused periodic request was not kept";

    client.send("quit\r\n");
    EXPECT_EQ(client.readLine(), "100 Bye");
    EXPECT_TRUE(client.closedByServer());
    // The closing line may be logged after the socket is already closed, so the log is polled.
    EXPECT_TRUE(eventually([&] { return log.contains("[SERVER] Closed connection with 127.0.0.1."); }));
}

TEST_F(dvrServerTest, LoginComparesTheStoredPasswordAndNeedsTheRemoteRight) {
    console->run("adduser carol secret"); // no "c_remote"
    struct Case {
        const char* user;
        const char* password;
        const char* reply;
    };
    // Only the stored scrambled form matches: the plain password fails, the user name is matched
    // case-sensitively, and a user without the remote right fails like an unknown one. Each case
    // logs in on its own connection.
    const Case cases[] = {
        {"alice", scrambledSecret, "login successful"},
        {"alice", "secret", "login failed"},
        {"Alice", scrambledSecret, "login failed"},
        {"carol", scrambledSecret, "login failed"},
        {"nobody", scrambledSecret, "login failed"},
    };
    for (const Case& c : cases) {
        dvrRemoteExchange client(port());
        EXPECT_EQ(client.login(c.user, c.password), c.reply) << c.user << " " << c.password;
    }
    EXPECT_TRUE(log.contains("[SERVER] Failed login as nobody from 127.0.0.1."));
    EXPECT_FALSE(log.contains(scrambledSecret)) << "passwords never reach the log";
}

TEST_F(dvrServerTest, ListingShowsTheCamerasOfTheUsersGroupsWithTheirCommonSettings) {
    dvrRemoteExchange alice(port());
    ASSERT_EQ(alice.login("alice", scrambledSecret), "login successful");
    std::string listing = alice.ask("listcameras");
    // The count "1" comes first, then entry 0; alice sees Gate only, since Yard is in access group
    // 2.
    ASSERT_EQ(listing.rfind("1\r\n0 ", 0), 0u) << listing;
    EXPECT_NE(listing.find(" Gate "), std::string::npos);
    EXPECT_EQ(listing.find("Yard"), std::string::npos);
    EXPECT_NE(listing.find("set camera tmpID framerate int"), std::string::npos);

    dvrRemoteExchange bob(port());
    ASSERT_EQ(bob.login("bob", scrambledSecret), "login successful");
    std::string both = bob.ask("listcameras");
    ASSERT_EQ(both.rfind("2\r\n", 0), 0u);
    // Each entry's announced length covers its block and the CR LF after it.
    std::size_t at = 3;
    for (int index = 0; index < 2; ++index) {
        std::size_t end = both.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string line = both.substr(at, end - at);
        EXPECT_EQ(line.rfind(std::to_string(index) + " ", 0), 0u) << line;
        // The length is the last word of the header line.
        std::size_t length = std::stoul(line.substr(line.rfind(' ') + 1));
        at = end + 2 + length;
        ASSERT_LE(at, both.size());
        EXPECT_EQ(both.substr(at - 2, 2), "\r\n");
    }
    EXPECT_EQ(at, both.size());
}

TEST_F(dvrServerTest, HostileRequestLinesCloseTheConnectionWithoutAReply) {
    // A negative length, 1024 (one above the 1023 accepted below), a length too large for 32 bits,
    // a non-numeric id and a header missing its length each close the connection with no reply.
    const char* cases[] = {
        "request 1 -1 -1\r\n",
        "request 1 -1 1024\r\n",
        "request 1 -1 1099511627776\r\n",
        "request x -1 4\r\nping",
        "request 1 -1\r\n",
    };
    for (const char* bytes : cases) {
        dvrRemoteExchange client(port());
        client.send(bytes);
        EXPECT_TRUE(client.closedByServer()) << bytes;
    }
    // A new connection afterwards is still served, so the refused headers left the server running.
    dvrRemoteExchange client(port());
    client.send("ping\r\n");
    EXPECT_EQ(client.readLine().rfind("100 pong ", 0), 0u);
    // The longest request text is taken whole.
    client.request(3, -1, "versioninfo" + std::string(1012, ' '));
    EXPECT_EQ(client.readResponse().payload, "2 Mirdal DVR Remote\r\n");
}

TEST_F(dvrServerTest, ARequestTextThatStopsShortIsNeverRun) {
    dvrRemoteExchange client(port());
    // Only 7 of the 11 announced bytes arrive; the partial "version" must not be run as a request.
    client.send("request 1 -1 11\r\nversion");
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(dvrServerTest, PeriodicRequestsRunUntilDeletedAndAreBounded) {
    dvrRemoteExchange client(port());
    ASSERT_EQ(client.login("alice", scrambledSecret), "login successful");
    // Period 0 repeats the request on each pass, so three responses with id 9 come without any
    // wait.
    client.request(9, 0, "ping");
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(client.readResponse().id, 9);
    client.send("delrequest 9\r\n");
    client.request(10, -1, "versioninfo");
    // Responses of 9 already under way may come first; after 10 none follows.
    while (client.readResponse().id == 9) {
    }
    // 256 kept requests with a 60 s period fill the connection's slots, so request 999 is the one
    // refused. Reading at most 257 responses leaves room for one from each before the denial.
    for (int id = 100; id < 100 + 256; ++id)
        client.request(id, 60000, "versioninfo");
    client.request(999, 60000, "versioninfo");
    bool denied = false;
    for (int response = 0; response < 257 && !denied; ++response) {
        auto answer = client.readResponse();
        ASSERT_TRUE(answer.complete);
        denied = answer.id == 999 && answer.payload == "access denied";
    }
    EXPECT_TRUE(denied);
}

TEST_F(dvrServerTest, AFailedLoginIsAnsweredOnlyAfterItsDelay) {
    dvrRemoteExchange client(port());
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(client.login("alice", "wrong"), "login failed");
    // With the fixture's default timing, the first failure waits at least 1 s and the second at
    // least 2 s.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    begin = std::chrono::steady_clock::now();
    EXPECT_EQ(client.login("alice", "wrong"), "login failed");
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
}

TEST_F(dvrServerTest, StoppingTheBoardEndsALoginWaitAtOnce) {
    dvrRemoteExchange first(port());
    // This failure comes first, so the next connection's failed login is answered only after the
    // longer delay.
    first.login("alice", "wrong");
    dvrRemoteExchange client(port());
    client.request(1, -1, "login alice wrong 25 50"); // waits 2 seconds
    ASSERT_TRUE(eventually([&] { return log.contains("[SERVER] Failed login as alice") && server->connectionCount() >= 1; }));
    auto begin = std::chrono::steady_clock::now();
    // Returning in under 2 s shows that stopping cut the login wait short instead of sleeping it
    // out.
    server->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(client.closedByServer());
}

TEST_F(dvrServerTest, ConnectionsBeyondTheLimitAreClosedAtOnce) {
    console->run("set board Remote maxconns int 2");
    dvrRemoteExchange first(port());
    dvrRemoteExchange second(port());
    // Connections are accepted asynchronously; waiting for two counted ones keeps the third from
    // racing them.
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == 2; }));
    dvrRemoteExchange third(port());
    EXPECT_TRUE(third.closedByServer());
    EXPECT_TRUE(log.contains("[SERVER] Refused connection from 127.0.0.1"));
    first.send("quit\r\n");
    // The slot freed by quit lets a fourth connection in, so the limit counts open connections,
    // not every connection ever made.
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == 1; }));
    dvrRemoteExchange fourth(port());
    fourth.send("ping\r\n");
    EXPECT_EQ(fourth.readLine().rfind("100 pong ", 0), 0u);
}

// The connection that never logs in is ignored, alice may adjust Gate but not Yard, and bob may
// adjust both cameras; the global setting, the line with an embedded newline and the domecom path
// are refused even for bob.
TEST_F(dvrServerTest, ConsoleLinesRunOnlyWithTheirRightAndWithoutControlBytes) {
    console->run("set user alice c_camadjust int 1");
    console->run("set user bob c_camadjust int 1");
    dvrRemoteExchange nobody(port());
    dvrRemoteExchange alice(port());
    ASSERT_EQ(alice.login("alice", scrambledSecret), "login successful");
    dvrRemoteExchange bob(port());
    ASSERT_EQ(bob.login("bob", scrambledSecret), "login successful");
    struct Case {
        dvrRemoteExchange* client;
        const char* line;
        const char* mark; // what savesettings shows when the line ran
        bool runs;
    };
    Case cases[] = {
        {&nobody, "console set camera Gate brightness int 11", "set camera Gate brightness int 11", false},
        {&alice, "console set camera Gate brightness int 12", "set camera Gate brightness int 12", true},
        {&alice, "console set camera Yard brightness int 13", "set camera Yard brightness int 13", false},
        {&bob, "console set camera Yard brightness int 14", "set camera Yard brightness int 14", true},
        {&bob, "console set global global customer string Bob's", "Bob's", false},
        {&bob, "console set camera Gate name string Gate\nadduser mallory x", "mallory", false},
        {&bob, "console set camera Gate domecom string /dev/sda", "/dev/sda", false},
        {&bob, "console", "", false},
    };
    for (Case& c : cases)
        c.client->send(std::string(c.line) + "\r\n");
    // Lines are handled in order: once each answers a ping, every console line is queued.
    for (dvrRemoteExchange* client : {&nobody, &alice, &bob}) {
        client->send("ping\r\n");
        ASSERT_EQ(client->readLine().rfind("100 pong ", 0), 0u);
    }
    // Runs the console lines the server queued, so the saved settings show exactly those that were
    // accepted.
    console->drainQueue();
    dvrTemporaryDirectory directory;
    const std::string path = directory.path() + "/saved.mrd";
    ASSERT_EQ(console->run("savesettings " + path), 1);
    std::ifstream file(path);
    std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const Case& c : cases) {
        // An empty mark is skipped: finding "" always succeeds and would prove nothing.
        if (*c.mark) {
            EXPECT_EQ(saved.find(c.mark) != std::string::npos, c.runs) << c.line;
        }
    }
    EXPECT_TRUE(log.contains("[SERVER] Refused console command set of bob from 127.0.0.1: control character"));
}

TEST_F(dvrServerTest, TwoViewersReceiveLiveFramesThatDecodeWithoutAGap) {
    console->run("set user alice c_live int 1");
    ASSERT_EQ(console->run("start"), 1); // cameras get their pictures
    auto* gate = static_cast<dvrPatternCamera*>(core->findCamera("Gate"));
    ASSERT_NE(gate, nullptr);
    dvrRemoteExchange first(port());
    dvrRemoteExchange second(port());
    for (dvrRemoteExchange* viewer : {&first, &second}) {
        ASSERT_EQ(viewer->login("alice", scrambledSecret), "login successful");
        viewer->ask("listcameras", 2);
    }
    // The first viewer starts before any painting; the second asks only after the first has 20
    // frames, joining mid-stream.
    first.request(7, 10, "getvideo 0");
    // Frames are painted while both viewers take them, so each sees the stream move on.
    std::atomic<bool> painting{true};
    std::thread painter([&] {
        for (int step = 0; painting; ++step) {
            std::uint8_t shade = static_cast<std::uint8_t>(step * 7);
            gate->paint({shade, 0, 0}, {0, shade, 200});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::vector<std::string> frames[2];
    dvrRemoteExchange* viewers[2] = {&first, &second};
    // The second viewer joins a stream already under way.
    for (int v = 0; v < 2; ++v) {
        if (v == 1)
            second.request(7, 10, "getvideo 0");
        // Empty payloads are periods with no new frame and are not counted; at most 5000 reads to
        // gather 20 frames.
        for (int tries = 0; tries < 5000 && frames[v].size() < 20; ++tries) {
            auto response = viewers[v]->readResponse();
            ASSERT_TRUE(response.complete);
            ASSERT_EQ(response.id, 7);
            if (!response.payload.empty())
                frames[v].push_back(response.payload);
        }
    }
    painting = false;
    painter.join();
    ASSERT_EQ(frames[0].size(), 20u);
    ASSERT_EQ(frames[1].size(), 20u);

    dvrTemporaryDirectory directory;
    for (int v = 0; v < 2; ++v) {
        const std::string& firstFrame = frames[v].front();
        EXPECT_EQ(firstFrame.rfind("MPG4 352 288 ", 0), 0u) << firstFrame.substr(0, 20);
        // A viewer joining mid-stream must still start at an intra-coded picture, or decoding its
        // frames would report errors.
        EXPECT_TRUE(isIntraFrame(firstFrame)) << "viewer " << v << " starts at a key frame";
        EXPECT_EQ(decodeErrors(frames[v], directory.path() + "/viewer" + std::to_string(v) + ".m4v"), "")
            << "viewer " << v;
    }
}

TEST_F(dvrServerTest, VideoNeedsTheLiveRightAndAListedIndex) {
    console->run("set user alice c_live int 1");
    dvrRemoteExchange client(port());
    ASSERT_EQ(client.login("alice", scrambledSecret), "login successful");
    client.ask("listcameras", 2);
    // Before start no frame has been captured, so the answer is an empty payload rather than a
    // denial.
    EXPECT_EQ(client.ask("getvideo 0", 3), "") << "no frame captured yet";
    // A negative index, 1 (alice lists one camera), INT_MAX, a non-number and a missing index are
    // all refused.
    const char* refused[] = {"getvideo -1", "getvideo 1", "getvideo 2147483647", "getvideo x", "getvideo"};
    for (const char* text : refused)
        EXPECT_EQ(client.ask(text, 3), "access denied") << text;
    // The right is taken away after login; the periodic request is denied once and removed, so the
    // next line read is the pong and not a second id-4 response.
    console->run("set user alice c_live int 0");
    client.request(4, 40, "getvideo 0");
    EXPECT_EQ(client.readResponse().payload, "access denied");
    client.send("ping\r\n");
    EXPECT_EQ(client.readLine().rfind("100 pong ", 0), 0u) << "the refused request was removed";
}

} // namespace

namespace {

// Resolution 0 lists 352x288 and 1 lists 640x480, unless force_size brings it back to 352x288; the
// following number is 2 for UYVY and 3 for RGB24. The listing must be the same before and after
// init.
TEST(dvrRemoteCameraListingTest, ACameraWithoutAnImageIsListedWithTheSizeItsInitWillGive) {
    struct Case {
        const char* name;
        int resolution;
        int format;
        int forceSize;
        const char* listed;
    } cases[] = {
        {"Small", 0, dvrImage::formatUYVY, 0, "0 352 288 2 Small "},
        {"Large", 1, dvrImage::formatRGB24, 0, "0 640 480 3 Large "},
        {"Forced", 1, dvrImage::formatUYVY, 1, "0 352 288 2 Forced "},
    };
    dvrPatternBoard board;
    for (const Case& c : cases) {
        dvrPatternCamera camera(&board);
        ASSERT_TRUE(camera.attach(0));
        camera.setName(c.name);
        camera.getSettings()->setInt("resolution", c.resolution);
        camera.getSettings()->setInt("format", c.format);
        camera.getSettings()->setInt("force_size", c.forceSize);
        dvrHTTPCameraTable table;
        table.refresh({&camera});
        // The substring from offset 3 skips the leading "1\r\n" count.
        EXPECT_EQ(dvrRemoteCameraListing::build(table, nullptr).payload.substr(3, std::strlen(c.listed)), c.listed)
            << "before init";
        ASSERT_TRUE(camera.init());
        EXPECT_EQ(dvrRemoteCameraListing::build(table, nullptr).payload.substr(3, std::strlen(c.listed)), c.listed)
            << "after init";
    }
}

} // namespace
