/*
 * Tests drive a dvrBoard_client against a remote-access server that the test plays by hand over
 * loopback sockets. The fixture registers the client camera kind and creates a board named "far"
 * pointed at a listening socket. logIn then walks the handshake on two accepted connections: the
 * command connection (versioninfo, login, ping, listcameras) and the real-time connection, whose
 * login uses id 999. Each test reads the exact bytes the client writes and answers with scripted
 * replies, while refreshUntil calls board->update() as the core would so the board acts on them.
 * Tests that loop over cases call SetUp and TearDown around each case to get a fresh board,
 * listener and connections.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "cameras/codec/dvrCodec.h"
#include "cameras/dvrCameraContainer.h"
#include "cameras/image/dvrImage.h"
#include "core/console/dvrCommand.h"
#include "core/settings/dvrSettingSet.h"
#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrCamera_client.h"
#include "net/remote/dvrRemoteProtocol.h"
#include "net/remote/dvrView_remote.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/net/dvrRawSocket.h"

namespace {

using P = dvrRemoteProtocol;

// "secret" as the configuration stores it.
constexpr const char* scrambledSecret = "]4f595f4e5948";

// The far end: a remote-access server played byte by byte by the test.
class FakeServerEnd {
public:
    // Takes over one accepted connection; the test keeps one of these per client connection.
    explicit FakeServerEnd(dvrRawSocket socket) : socket_(std::move(socket)) {}
    // Exactly size bytes, or fewer when the client closes first.
    std::string read(std::size_t size) {
        // Bytes are gathered until enough arrive or readSome returns nothing because the peer
        // closed; anything past size stays in buffer_ for the next call, so a reply split over
        // several writes, or several lines sent in one write, both compare correctly.
        while (buffer_.size() < size) {
            std::string more = socket_.readSome(65536);
            if (more.empty())
                break;
            buffer_ += more;
        }
        // substr clamps to what arrived, so after an early close the result is short and the
        // comparison in expect fails, showing what did come.
        std::string out = buffer_.substr(0, size);
        buffer_.erase(0, out.size());
        return out;
    }
    // A mismatch is a non-fatal failure, so the test goes on and reports any later differences
    // too.
    void expect(const std::string& bytes) { EXPECT_EQ(read(bytes.size()), bytes); }
    // The header carries the request id and the payload length, so the payload goes out raw right
    // after it.
    void respond(int id, const std::string& payload) { socket_.write(P::responseHeader(id, payload.size()) + payload); }
    void write(const std::string& bytes) { socket_.write(bytes); }
    // Whether the client closed the connection, after whatever it still sent.
    bool closedByClient() { return socket_.readAll(), true; }
    void close() { socket_.close(); }

private:
    dvrRawSocket socket_;
    // Bytes already received but not yet handed out by read.
    std::string buffer_;
};

// For example request(5, 40, "getvideo 0") gives "\r\nrequest 5 40 10\r\ngetvideo 0", the length
// counting only the text; the handshake requests use -1 as the period.
std::string request(int id, int period, const std::string& text) {
    return "\r\nrequest " + std::to_string(id) + " " + std::to_string(period) + " " + std::to_string(text.size()) +
           "\r\n" + text;
}

// The declared block length adds 2 for the trailing CRLF, so an empty block gives "0 352 288 2
// Gate 2\r\n\r\n".
std::string listingEntry(int index, const char* name, const std::string& block) {
    return std::to_string(index) + " 352 288 2 " + name + " " + std::to_string(block.size() + 2) + "\r\n" + block +
           "\r\n";
}

// One MPEG-4 key frame of a grey 352 x 288 picture with the motion map of cell 0 and 45.
std::string framePayload() {
    // Filling a UYVY buffer with 0x80 gives mid luma and neutral chroma, a flat grey that the
    // decoding test checks.
    dvrImage image(352, 288, dvrImage::formatUYVY, 2);
    std::memset(image.captureBuffer(), 0x80, image.frameSize());
    auto codec = dvrCodec::create("MPG4", &image, dvrCodec::modeEncoder, 1);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(codec && codec->open() && codec->compress());
    // Two marked cells, so a decoded frame should report a motion count of 2.
    std::uint8_t cells[P::motionCells] = {};
    cells[0] = 20;
    cells[45] = 20;
    return *P::framePayload("MPG4", 352, 288,
                            std::string(reinterpret_cast<const char*>(image.compressedBuffer()), image.compressedSize()),
                            P::packMotion(cells));
}

class dvrClientBoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Lets the container build client proxies when a listing arrives; TearDown removes the
        // kind again so each SetUp can register it anew.
        dvrCameraContainer::registerKind(dvrCamera_client::cameraType,
                                         [](dvrBoard* board) { return std::make_unique<dvrCamera_client>(board); });
        // The proxies this board creates are found as "far_<index>" throughout the tests.
        board = std::make_unique<dvrBoard_client>(cameras);
        board->setName("far");
        set("host", "string", "127.0.0.1");
        set("port", "int", std::to_string(listener.port()));
    }
    void TearDown() override {
        // The proxies go first, so none is left behind pointing at a destroyed board.
        cameras.deleteAll();
        board.reset();
        dvrCameraContainer::unregisterKind(dvrCamera_client::cameraType);
    }

    void set(const std::string& key, const std::string& type, const std::string& value) {
        // Settings go through the same console line parser the core uses, e.g. "set board far port
        // int 40000".
        board->applySet(dvrCommand::parse("set board far " + key + " " + type + " " + value));
    }
    // Refreshes the board as the core would until the condition holds.
    template <typename Condition> bool refreshUntil(Condition condition) {
        // eventually retries the lambda; each try refreshes the board once before testing the
        // condition.
        return eventually([&] {
            board->update();
            return condition();
        });
    }

    // Connects and answers the login; the command and real-time ends, after "listcameras".
    void logIn(const std::string& loginLine = "login rirov rirov 25 50") {
        set("connect", "int", "1");
        // Setting connect makes the client dial; accept returns its command connection.
        command = std::make_unique<FakeServerEnd>(listener.accept());
        command->expect(request(1, -1, "versioninfo"));
        // The version reply holds a format directive and a terminal escape so that the login test
        // can check they never reach the log as such.
        command->respond(1, "%n%s\x1b[2J 2 Mirdal DVR Remote\r\n");
        command->expect(request(2, -1, loginLine));
        command->respond(2, "login successful");
        // The second connection comes only after the command login has been answered.
        realtime = std::make_unique<FakeServerEnd>(listener.accept());
        realtime->expect(request(999, -1, loginLine));
        command->expect(request(3, -1, "ping"));
        command->expect(request(4, -1, "listcameras"));
        // ping (3) and listcameras (4) are left unanswered here; logInWithCameras answers 4, and
        // the keep-alive test answers 3.
        ASSERT_TRUE(refreshUntil([&] { return board->isLoggedIn(); }));
    }
    // Logs in and lists the cameras given; their proxies exist afterwards.
    void logInWithCameras(const std::string& listing) {
        logIn();
        command->respond(4, listing);
        ASSERT_TRUE(refreshUntil([&] { return board->hasCameraList(); }));
    }
    // Null when no camera has that name or it is not a client proxy.
    dvrCamera_client* proxy(const char* name) { return dynamic_cast<dvrCamera_client*>(cameras.findCamera(name)); }

    // Declared first, so it is built before the board and captures everything the board logs.
    dvrCapturedLog log;
    // The client is pointed at this socket's port in SetUp.
    dvrRawSocket listener = dvrRawSocket::listenOnLoopback();
    dvrCameraContainer cameras;
    std::unique_ptr<dvrBoard_client> board;
    std::unique_ptr<FakeServerEnd> command;
    std::unique_ptr<FakeServerEnd> realtime;
};

TEST_F(dvrClientBoardTest, LogsInOnBothConnectionsWithTheStoredPasswordForm) {
    struct Case {
        const char* username;
        const char* password;
        const char* loginLine;
    };
    // Empty settings log in as "rirov rirov"; a clear password and the stored form of that
    // password must both give the same login line.
    const Case cases[] = {
        {"", "", "login rirov rirov 25 50"},
        {"alice", "secret", "login alice ]4f595f4e5948 25 50"},
        {"alice", scrambledSecret, "login alice ]4f595f4e5948 25 50"},
    };
    for (const Case& c : cases) {
        SetUp();
        if (*c.username)
            set("username", "string", c.username);
        if (*c.password)
            set("password", "string", c.password);
        // The password setting holds the stored form, never the clear text, whichever form was
        // set.
        EXPECT_NE(board->getSettings()->getText("password"), "secret") << "never kept in clear";
        logIn(c.loginLine);
        EXPECT_FALSE(log.contains("secret")) << c.loginLine;
        EXPECT_FALSE(log.contains("]4f595f4e5948")) << "the log masks the password";
        EXPECT_FALSE(log.contains("%n")) << "the version is logged as printable text only, if at all";
        TearDown();
    }
}

TEST_F(dvrClientBoardTest, ARefusedLoginDisconnectsAndAnUnreachableHostIsLogged) {
    set("connect", "int", "1");
    FakeServerEnd end(listener.accept());
    end.expect(request(1, -1, "versioninfo"));
    end.respond(1, P::versionPayload());
    // The login bytes are consumed without comparison; only the refusal after them matters here.
    end.read(std::string(request(2, -1, "login rirov rirov 25 50")).size());
    end.respond(2, "login failed");
    EXPECT_TRUE(end.closedByClient());
    EXPECT_TRUE(refreshUntil([&] { return !board->isBusy() && log.contains("[CLIENT] Login failed!"); }));
    EXPECT_FALSE(board->isLoggedIn());

    // With nothing listening the next connect fails, which is logged and leaves the board idle.
    listener.close();
    set("connect", "int", "1");
    EXPECT_TRUE(refreshUntil([&] { return !board->isBusy(); }));
    EXPECT_TRUE(log.contains("[CLIENT] Host 127.0.0.1 could not be contacted."));
}

TEST_F(dvrClientBoardTest, AListingMakesProxiesWithOnlyTheDeclaredCameraSettings) {
    // Settings lines a server might send in a camera's block; only declared camera settings may
    // take effect.
    const std::string hostile = "quit\nrun /tmp/evil.mrd\nsavesettings /tmp/stolen.mrd\nadduser eve\n"
                                "set global autorebootdelay int 1\nset camera tmpID client int 0\n"
                                "set camera tmpID original string evil\nset camera tmpID framerate int 5\n"
                                "set camera tmpID group int 3\nset camera tmpID resolution int 2\n"
                                "set camera tmpID nosuchkey int 1\n";
    // The listing claims three cameras, but the third declares an absurd width and a block length
    // that does not match, so only two proxies are made.
    logInWithCameras("3\r\n" + listingEntry(0, "Gate", hostile) + listingEntry(1, "Yard", "") +
                     "2 100000 288 2 Bad 3\r\nx\r\n");
    dvrCamera_client* gate = proxy("far_0");
    ASSERT_NE(gate, nullptr);
    const dvrSettingSet& s = *gate->getSettings();
    // The block cannot rename the camera, turn off client, or change group, while framerate is a
    // declared setting and is taken.
    EXPECT_EQ(s.getText("original"), "Gate");
    EXPECT_EQ(s.getInt("client"), 1);
    EXPECT_EQ(s.getInt("framerate"), 5);
    EXPECT_EQ(s.getInt("group"), 0);
    // No video has been requested yet, so the proxy reports no connection.
    EXPECT_EQ(gate->getStatus(), dvrCamera::noConnection);
    ASSERT_NE(proxy("far_1"), nullptr);
    EXPECT_EQ(proxy("far_1")->getSettings()->getText("original"), "Yard");
    EXPECT_EQ(cameras.camerasOf(board.get()).size(), 2u);
    EXPECT_EQ(log.count("were ignored"), 1u) << log.all();
}

TEST_F(dvrClientBoardTest, VideoRunsWhileAnyConsumerWantsItAndDecodesFrames) {
    logInWithCameras("1\r\n" + listingEntry(0, "Gate", ""));
    dvrCamera_client* gate = proxy("far_0");
    ASSERT_NE(gate, nullptr);
    // Video demand is counted: two requests and one release leave one consumer, so no delrequest
    // goes out yet.
    gate->requestVideo(true);
    command->expect(request(5, 40, "getvideo 0"));
    EXPECT_EQ(gate->getStatus(), dvrCamera::waitingForImage);
    gate->requestVideo(true);
    gate->requestVideo(false);

    // An empty reply carries no frame; only the second reply yields one.
    command->respond(5, "");
    command->respond(5, framePayload());
    ASSERT_TRUE(gate->waitForFrame(20000));
    EXPECT_TRUE(gate->grab());
    // grab consumes the frame, so a second grab without a new frame fails.
    EXPECT_FALSE(gate->grab()) << "one frame is taken once";
    EXPECT_EQ(gate->getStatus(), dvrCamera::imagesArriving);
    EXPECT_EQ(gate->detectMotion(), 2);
    {
        std::lock_guard<std::recursive_mutex> guard(gate->imageLock());
        dvrImage* image = gate->getImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), 352);
        EXPECT_EQ(image->height(), 288);
        // With the buffer size even, frameSize / 2 + 1 is an odd offset, a luma byte in UYVY; the
        // lossy codec is allowed a difference of 8.
        EXPECT_NEAR(image->captureBuffer()[image->frameSize() / 2 + 1], 0x80, 8) << "the grey picture decoded";
    }

    gate->requestVideo(false);
    command->expect("delrequest 5 0\r\n");
    gate->requestVideo(true);
    command->expect(request(6, 40, "getvideo 0"));
    // A refusal makes the client cancel the request and clear its id.
    command->respond(6, "ACCESS denied");
    command->expect("delrequest 6 0\r\n");
    EXPECT_TRUE(refreshUntil([&] { return gate->videoRequestId() == 0; }));
}

TEST_F(dvrClientBoardTest, ASnapshotKeepsTheVideoOnForTenSecondsAfterTheLastOne) {
    logInWithCameras("1\r\n" + listingEntry(0, "Gate", ""));
    dvrCamera_client* gate = proxy("far_0");
    ASSERT_NE(gate, nullptr);
    gate->pictureWanted();
    // The snapshot request goes out on the next refresh, not in pictureWanted itself.
    board->update();
    command->expect(request(5, 40, "getvideo 0"));
    const auto now = std::chrono::steady_clock::now();
    // The time passed is what the hold is judged against: 9 s after the snapshot is inside the
    // ten-second hold, 11 s is past it.
    gate->keepSnapshotVideo(now + std::chrono::seconds(9));
    EXPECT_EQ(gate->videoRequestId(), 5);
    gate->requestVideo(true);
    gate->keepSnapshotVideo(now + std::chrono::seconds(11));
    EXPECT_EQ(gate->videoRequestId(), 5) << "a window still watches";
    gate->requestVideo(false);
    // With the hold past and the last window gone, the request is cancelled.
    command->expect("delrequest 5 0\r\n");
}

TEST_F(dvrClientBoardTest, HostileRepliesAreIgnoredOrEndTheConnection) {
    struct Case {
        const char* what;
        std::string bytes;
        bool closes;
    };
    // 198 zero bytes plus "abc" fill the 201 bytes each frame header declares; the headers
    // themselves are 24 and 18 bytes long.
    const std::string motion(198, '\0');
    const Case cases[] = {
        {"negative length", "\r\nresponse 5 -5\r\n", true},
        {"length above 2 MiB", "\r\nresponse 5 3000000\r\n", true},
        {"length of 2^40", "\r\nresponse 5 1099511627776\r\n", true},
        {"100000 x 100000 frame", P::responseHeader(5, 24 + 201) + "MPG4 100000 100000 201\r\nabc" + motion, false},
        {"frame that does not decode", P::responseHeader(5, 18 + 201) + "MPG4 352 288 201\r\nabc" + motion, false},
        {"unknown id", P::responseHeader(77, 5) + "hello", false},
        {"line that is no response", "hello there\r\n", false},
        {"end of stream at once", "", true},
        {"payload cut short", "\r\nresponse 5 100\r\nabc", true},
    };
    for (const Case& c : cases) {
        SetUp();
        logInWithCameras("1\r\n" + listingEntry(0, "Gate", ""));
        dvrCamera_client* gate = proxy("far_0");
        ASSERT_NE(gate, nullptr) << c.what;
        gate->requestVideo(true);
        command->expect(request(5, 40, "getvideo 0"));
        command->write(c.bytes);
        // Bad lengths end the connection; a bad frame, unknown id or stray line is dropped and
        // reading goes on.
        if (c.closes) {
            // The client closes on a length it cannot trust; the other cases end on the server's side.
            if (std::string(c.what).find("length") == std::string::npos)
                command->close();
            EXPECT_TRUE(refreshUntil([&] { return gate->getStatus() == dvrCamera::noConnection && !board->isBusy(); }))
                << c.what;
            EXPECT_FALSE(board->isLoggedIn()) << c.what;
        } else {
            // Still reading: a ping answer comes through.
            board->sendCommand("probe");
            // The probe line coming through shows the command connection still works after the bad
            // reply.
            command->expect("\r\nprobe\r\n");
            EXPECT_TRUE(board->isLoggedIn()) << c.what;
            EXPECT_EQ(gate->getStatus(), dvrCamera::waitingForImage) << c.what;
        }
        TearDown();
    }
}

TEST_F(dvrClientBoardTest, ARepeatedRealtimeCommandIsSentOnceAndTheNewestIsNeverLost) {
    logIn();
    ASSERT_TRUE(board->postRealtimeCommand("dome Gate left"));
    realtime->expect("\r\ndome Gate left\r\n");
    // The repeat is dropped as the same as the last sent line, and the newer "stop" still goes out
    // after it.
    ASSERT_TRUE(board->postRealtimeCommand("dome Gate left"));
    ASSERT_TRUE(board->postRealtimeCommand("dome Gate stop"));
    realtime->expect("\r\ndome Gate stop\r\n");
}

TEST_F(dvrClientBoardTest, ProxyChangesAndDomeLinesGoToTheRemoteCamera) {
    logInWithCameras("1\r\n" + listingEntry(0, "Gate", ""));
    dvrCamera_client* gate = proxy("far_0");
    ASSERT_NE(gate, nullptr);
    struct Case {
        const char* line;
        const char* sent; // "" when nothing goes out
    };
    // resolution and format stay local and send nothing; the other settings are forwarded under
    // the remote camera's own name.
    const Case cases[] = {
        {"set camera far_0 resolution int 2", ""},
        {"set camera far_0 format int 3", ""},
        {"set camera far_0 brightness int 77", "console set camera Gate brightness int 77"},
        {"set camera far_0 framerate int 5", "console set camera Gate framerate int 5"},
        {"set camera far_0 name string Front door", "console set camera Gate name string Front door"},
    };
    const int resolution = gate->getSettings()->getInt("resolution");
    // Lines that send nothing come first: the next line read proves nothing went out for them.
    for (const Case& c : cases) {
        gate->applySet(dvrCommand::parse(c.line));
        if (*c.sent)
            command->expect("\r\n" + std::string(c.sent) + "\r\n");
    }
    EXPECT_EQ(gate->getSettings()->getInt("resolution"), resolution);
    EXPECT_EQ(gate->getSettings()->getInt("brightness"), 77);
    gate->setContrast(9);
    command->expect("\r\nconsole set camera Gate contrast int 9\r\n");

    // Dome lines go over the real-time connection, also under the remote name.
    EXPECT_TRUE(gate->domeCommand(dvrCommand::parse("dome far_0 move left 5")));
    realtime->expect("\r\nconsole dome Gate move left 5\r\n");

    set("cmd_label_2", "string", "Night");
    // The label setting renames the rt_cmd_2 entry shown to the user.
    EXPECT_EQ(board->getSettings()->entry(board->getSettings()->find("rt_cmd_2")).label, "Night");
    set("cmd_2", "string", "run night.mrd");
    set("rt_cmd_2", "int", "1");
    command->expect("\r\nconsole run night.mrd\r\n");
}

TEST_F(dvrClientBoardTest, DisconnectingSaysQuitOnBothConnectionsAndRemovesTheProxies) {
    logInWithCameras("1\r\n" + listingEntry(0, "Gate", ""));
    set("disconnect", "int", "1");
    command->expect("quit\r\n");
    // Closing the server end lets the client finish; quit still goes out on the real-time
    // connection.
    command->close();
    realtime->expect("quit\r\n");
    EXPECT_TRUE(refreshUntil([&] { return !board->isBusy() && cameras.camerasOf(board.get()).empty(); }));
    EXPECT_FALSE(board->isLoggedIn());
    EXPECT_TRUE(log.contains("[CLIENT] Disconnecting!"));
}

TEST_F(dvrClientBoardTest, SilencePingsThenReconnectsKeepingTheProxies) {
    set("keepalive", "int", "1");
    set("timeout", "int", "1");
    logInWithCameras("1\r\n" + listingEntry(0, "Gate", ""));
    // The answer to ping 3 is the server's clock, which the client compares with its own and logs.
    command->respond(3, "1000");
    EXPECT_TRUE(eventually([&] { return log.contains("Local and remote times differ by"); }));

    // Silent refreshes: a ping first; unanswered, a new connection that keeps the proxies.
    int refreshes = 0;
    // With keepalive on, a silent second leads to one ping; the refresh count checks it came
    // within about a second of refreshes.
    EXPECT_TRUE(refreshUntil([&] { return ++refreshes, board->requestCount() == 1; }));
    EXPECT_LE(refreshes, dvrBoard_client::refreshesPerSecond + 1);
    // The unanswered ping ends the session, and the client dials again.
    EXPECT_TRUE(refreshUntil([&] { return !board->isLoggedIn(); }));
    command->expect(request(5, -1, "ping"));
    command->expect("quit\r\n");
    realtime->expect("quit\r\n");
    auto next = std::make_unique<FakeServerEnd>(listener.accept());
    next->expect(request(1, -1, "versioninfo"));
    EXPECT_TRUE(refreshUntil([&] { return proxy("far_0")->getStatus() == dvrCamera::waitingForImage; }));
    dvrCamera_client* before = proxy("far_0");
    next->respond(1, P::versionPayload());
    // The login bytes are consumed without comparison.
    next->read(request(2, -1, "login rirov rirov 25 50").size());
    next->respond(2, "login successful");
    realtime = std::make_unique<FakeServerEnd>(listener.accept());
    next->expect(request(3, -1, "ping"));
    next->expect(request(4, -1, "listcameras"));
    next->respond(4, "1\r\n" + listingEntry(0, "Gate", ""));
    EXPECT_TRUE(refreshUntil([&] { return board->hasCameraList(); }));
    // Relisting the same camera reuses the existing proxy instead of making a new one.
    EXPECT_EQ(proxy("far_0"), before) << "the same proxy goes on" << log.all();
}

TEST_F(dvrClientBoardTest, ARemoteViewMovesTheServersViewAndReadsItsTimeAndDays) {
    logInWithCameras("2\r\n" + listingEntry(0, "Gate", "") + listingEntry(1, "Yard", ""));
    // Opening the view clears the server's buffer, selects both cameras as count then indices, and
    // starts standing time (period 50) and minute-list (period 1000) requests.
    auto view = std::make_unique<dvrView_remote>(*board);
    command->expect("\r\nclearbuffer x\r\n");
    command->expect("\r\nselectcameras 2 0 1\r\n");
    command->expect(request(5, 50, "gettime"));
    command->expect(request(6, 1000, "minutelist"));

    // The time reply is seconds then milliseconds.
    command->respond(5, "1700000000 250");
    EXPECT_TRUE(eventually([&] { return view->position() == dvrView::Position{1700000000, 250}; }));
    command->respond(6, *P::minuteListPayload(1700000000, 1700000010, 1699990000, 1700000100, {1700000000, 1700000003}));
    std::vector<std::int64_t> times;
    EXPECT_TRUE(eventually([&] {
        times.clear();
        view->timesInRange(1699999999, 1700000020, times, nullptr);
        return times.size() == 2;
    }));
    EXPECT_EQ(times, (std::vector<std::int64_t>{1700000000, 1700000003}));
    EXPECT_EQ(view->heldStart(), 1699990000);
    // A range that ends before it starts changes nothing; the next one replaces its seconds.
    command->respond(6, std::string("\x0a\0\0\0\x05\0\0\0\0\0\0\0\0\0\0\0\xff", 17));
    // This list covers 1700000003 to 1700000004, so 1700000003 disappears from the list while
    // 1700000000 outside the range stays.
    command->respond(6, *P::minuteListPayload(1700000003, 1700000004, 1699990000, 1700000100, {1700000004}));
    EXPECT_TRUE(eventually([&] {
        times.clear();
        view->timesInRange(1699999999, 1700000020, times, nullptr);
        return times == std::vector<std::int64_t>{1700000000, 1700000004};
    }));

    view->setHold(true);
    // While held, the seek is kept back and the server's time reply is not applied.
    view->seek(1700000005, 0);
    command->respond(5, "1700000001 0");
    // Responses are handled in order: once this range shows, the time above has been seen.
    command->respond(6, *P::minuteListPayload(1700000008, 1700000008, 1699990000, 1700000100, {1700000008}));
    EXPECT_TRUE(eventually([&] {
        times.clear();
        view->timesInRange(1700000008, 1700000008, times, nullptr);
        return times.size() == 1;
    }));
    view->setHold(false);
    // Releasing the hold sends the kept-back seek.
    command->expect("\r\nseekto 1700000005 0\r\n");
    EXPECT_EQ(view->position().seconds, 1700000005) << "a held view keeps its own position";
    view->seek(1700000007, 500);
    command->expect("\r\nseekto 1700000007 500\r\n");
    view->setSpeed(4);
    command->expect("\r\nsetspeed 4\r\n");
    // The server plays by itself: ticks move the position here and send nothing.
    const std::int64_t played = view->position().seconds * 1000 + view->position().milliseconds;
    view->tick();
    ASSERT_TRUE(eventually([&] {
        view->tick();
        return view->position().seconds * 1000 + view->position().milliseconds > played;
    }));
    view->removeCamera({board->getId(), 0});
    // After removing camera 0 only index 1 remains selected.
    command->expect("\r\nselectcameras 1 1\r\n");

    struct Case {
        const char* answer; // nullptr: none comes
        std::vector<int> days;
    };
    set("timeout", "int", "1");
    // "3 3 17 31" is a count then days; "2 3 40" has fewer days than its count and an out-of-range
    // day, so it yields nothing, as do an empty answer and no answer.
    const Case cases[] = {{"3 3 17 31", {3, 17, 31}}, {"", {}}, {"2 3 40", {}}, {nullptr, {}}};
    int id = 7;
    for (const Case& c : cases) {
        // daysWithRecordings waits for the reply, so it runs on another thread while the test
        // answers.
        auto asked = std::async(std::launch::async, [&] {
            std::vector<dvrCalendarDay> days;
            view->daysWithRecordings(12, 2026, days);
            return days;
        });
        command->expect(request(id, -1, "getdaylist 12 2026"));
        if (c.answer)
            command->respond(id, c.answer);
        std::vector<int> got;
        for (const dvrCalendarDay& day : asked.get()) {
            got.push_back(day.day);
            EXPECT_EQ(day.month, 12);
        }
        EXPECT_EQ(got, c.days) << (c.answer ? c.answer : "no answer");
        ++id;
    }

    view.reset();
    // Destroying the view cancels its two standing requests.
    command->expect("delrequest 5 0\r\ndelrequest 6 0\r\n");
}

} // namespace
