/*
 * Tests the client transport's reading, writing and closing against a raw socket at the other end.
 * Each fixture test starts with a loopback listener, a dvrNetworkClient connected to it and the
 * accepted peer socket; the peer writes or closes, and the client's results are checked. The rules
 * covered are readLine's line rules, exact-length receive, time-outs that keep the connection, end
 * of stream and send failures that end it, closing from another thread, and readability. Two plain
 * tests cover a refused or unresolvable connect and the bound on a host name's length.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/transport/dvrNetworkClient.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/net/dvrRawSocket.h"

namespace {

// A client connection of the transport with a raw socket at the other end.
class dvrNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener = dvrRawSocket::listenOnLoopback();
        // The client connects before the listener accepts; the pending connection waits in the
        // listener's queue, so one thread is enough.
        ASSERT_EQ(client.connect(dvrNetAddress("127.0.0.1", listener.port())), 1);
        peer = listener.accept();
        ASSERT_TRUE(peer.isOpen());
    }

    std::string readLine(int maximum, int& result) {
        // The buffer has one byte more than the maximum, for the terminator. It is prefilled with
        // '#' so any byte readLine did not write shows up in the returned text.
        std::vector<char> buffer(static_cast<std::size_t>(maximum) + 1, '#');
        result = client.readLine(buffer.data(), maximum);
        // On 0 or -1 the buffer is not read at all and the text is empty.
        return result > 0 ? std::string(buffer.data()) : std::string();
    }

    dvrRawSocket listener;
    dvrNetworkClient client;
    dvrRawSocket peer;
};

struct LineCase {
    const char* name;
    std::string bytes;
    int maximum;
    std::vector<std::string> lines; // each read in turn returns the text and its length plus one
};

TEST_F(dvrNetworkTest, ReadLineFollowsTheLineRules) {
    // All cases share one connection, so each must leave no bytes behind for the next. With
    // maximum 3, abcdef CR LF gives abc (4) and def (4), then, since the cut left the CR LF
    // unread, an empty line (1). The 2500-byte line gives 1024, 1024 and 452, the last piece
    // taking its CR LF with it, so the results are 1025, 1025 and 453.
    const std::vector<LineCase> cases = {
        {"CR LF ends a line", "abc\r\n", 1024, {"abc"}},
        {"CR and the byte after it are dropped", "ab\rxc\r\n", 1024, {"abc"}},
        {"LF alone is an ordinary character", "ab\n\r\n", 1024, {"ab\n"}},
        {"an empty line", "\r\n", 1024, {""}},
        {"a longer line is cut and its rest read next", "abcdef\r\n", 3, {"abc", "def", ""}},
        {"a long line in pieces of the maximum", std::string(2500, 'x') + "\r\n", 1024,
         {std::string(1024, 'x'), std::string(1024, 'x'), std::string(452, 'x')}},
        {"two lines in one packet", "one\r\ntwo\r\n", 1024, {"one", "two"}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        peer.write(c.bytes);
        for (const std::string& expected : c.lines) {
            int result = 0;
            std::string line = readLine(c.maximum, result);
            EXPECT_EQ(result, static_cast<int>(expected.size()) + 1);
            EXPECT_EQ(line, expected);
        }
    }
}

TEST_F(dvrNetworkTest, ReadLineFailsWhenThePeerClosesInTheMiddle) {
    // A partial line is followed by the end of the stream: readLine gives up with -1 rather than
    // returning the three bytes.
    peer.write("abc");
    peer.close();
    int result = 0;
    readLine(1024, result);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(dvrNetworkTest, ReceiveWaitsForExactlyTheLengthAskedFor) {
    // The first write sends only 4 of the 10 bytes and the rest follows 30 ms later, so receive
    // has to wait across two arrivals. The extra tail stays queued for the next receive.
    std::thread writer([this] {
        peer.write("0123");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        peer.write("456789tail");
    });
    char buffer[10] = {};
    EXPECT_EQ(client.receive(buffer, sizeof buffer), 10);
    writer.join();
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    char rest[4] = {};
    EXPECT_EQ(client.receive(rest, sizeof rest), 4);
    EXPECT_EQ(std::string(rest, 4), "tail");
}

TEST_F(dvrNetworkTest, LargePayloadArrivesWhole) {
    // The payload is 1 MiB of bytes i*7 + i/1000, so a lost, repeated or reordered block changes
    // the content. It is written from another thread because the write cannot finish until the
    // client drains the socket.
    std::string payload(1 << 20, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<char>(i * 7 + i / 1000);
    std::thread writer([&] { peer.write(payload); });
    std::string received(payload.size(), '\0');
    EXPECT_EQ(client.receive(received.data(), received.size()), static_cast<int>(payload.size()));
    writer.join();
    EXPECT_EQ(received, payload);
}

TEST_F(dvrNetworkTest, NothingWithinTheTimeOutIsZeroAndKeepsTheConnection) {
    // After 100 ms with nothing, receive returns 0 and the connection stays usable; a later
    // receive still gets late.
    client.setTimeout(100);
    char buffer[4];
    EXPECT_EQ(client.receive(buffer, sizeof buffer), 0);
    EXPECT_TRUE(client.isConnected());
    // Asking for no bytes returns 0 without waiting.
    EXPECT_EQ(client.receive(buffer, 0), 0);
    peer.write("late");
    EXPECT_EQ(client.receive(buffer, sizeof buffer), 4);
}

TEST_F(dvrNetworkTest, EndOfStreamIsAFailureThatEndsTheConnection) {
    // Nothing at all, then the end: never a time-out, never a short read to spin on.
    peer.close();
    char buffer[4];
    EXPECT_EQ(client.receive(buffer, sizeof buffer), -1);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(dvrNetworkTest, PeerClosingInTheMiddleOfAReceiveFails) {
    peer.write("ab");
    peer.close();
    char buffer[10];
    // Two of the ten bytes arrive before the end, and the receive fails as a whole instead of
    // returning 2.
    EXPECT_EQ(client.receive(buffer, sizeof buffer), -1);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(dvrNetworkTest, CloseFromAnotherThreadEndsAWaitingReader) {
    // The long time-out means only the close can end the reader's wait; the 50 ms sleep gives the
    // reader time to start waiting.
    client.setTimeout(60000);
    std::atomic<int> result{1};
    std::thread reader([&] {
        char buffer[8];
        result = client.receive(buffer, sizeof buffer);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(client.close());
    reader.join();
    EXPECT_EQ(result.load(), -1);
    EXPECT_FALSE(client.isConnected());
    // A second close has nothing left to close.
    EXPECT_FALSE(client.close());
    // The peer sees the connection end.
    EXPECT_EQ(peer.readAll(), "");
}

TEST_F(dvrNetworkTest, SendOfNothingSendsNothing) {
    // An empty send returns 0; the peer reading exactly line CR LF shows it put no byte on the
    // wire.
    EXPECT_EQ(client.send("x", 0), 0);
    EXPECT_EQ(client.sendText("line\r\n"), 6);
    client.close();
    EXPECT_EQ(peer.readAll(), "line\r\n");
}

TEST_F(dvrNetworkTest, ClosedConnectionsWarnAndFail) {
    dvrCapturedLog log;
    // After close, send, receive and readLine each fail with -1, the first two also logging a
    // warning, and nothing is readable.
    client.close();
    EXPECT_EQ(client.send("x", 1), -1);
    EXPECT_TRUE(log.contains("[NET] Attempting to send through a closed connection!"));
    char buffer[1];
    EXPECT_EQ(client.receive(buffer, 1), -1);
    EXPECT_TRUE(log.contains("[NET] Attempting to receive through a closed connection!"));
    int result = 0;
    readLine(10, result);
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(client.isReadable());
}

TEST_F(dvrNetworkTest, SendToAPeerThatWentAwayFailsWithoutKillingTheProcess) {
    peer.close();
    std::string block(65536, 'x');
    int result = 0;
    // The peer's close may go unnoticed by the first sends, which the system buffers, so up to 100
    // blocks of 64 KiB are sent until one fails. Reaching the checks at all shows the failed send
    // did not end the process.
    for (int i = 0; i < 100 && result >= 0; ++i)
        result = client.send(block.data(), block.size());
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(dvrNetworkTest, SendGivesUpWhenThePeerStopsReading) {
    client.setTimeout(100);
    // 64 MiB is more than the socket buffers hold while the peer never reads, so the send cannot
    // finish within the 100 ms time-out; it fails and drops the connection.
    std::string block(64 << 20, 'x');
    EXPECT_EQ(client.send(block.data(), block.size()), -1);
    EXPECT_FALSE(client.isConnected());
}

TEST_F(dvrNetworkTest, ReadableReportsDataAndTheEndOfTheStream) {
    // The client is readable with data waiting and not once that data is consumed. It is readable
    // again at end of stream, where a read would return at once.
    EXPECT_FALSE(client.isReadable());
    peer.write("a");
    EXPECT_TRUE(client.isReadable());
    char byte;
    EXPECT_EQ(client.receive(&byte, 1), 1);
    EXPECT_FALSE(client.isReadable());
    peer.close();
    EXPECT_TRUE(client.isReadable());
}

TEST_F(dvrNetworkTest, PeerAddressIsTheNumericAddressAndPort) {
    dvrNetAddress address = client.peerAddress();
    EXPECT_EQ(address.host(), "127.0.0.1");
    EXPECT_EQ(address.port(), listener.port());
}

TEST(dvrNetworkClientTest, ConnectFailsWithoutAListener) {
    // The probe listener closes at the end of the block, leaving a loopback port with nothing
    // listening on it.
    int port;
    {
        dvrRawSocket probe = dvrRawSocket::listenOnLoopback();
        port = probe.port();
    }
    dvrNetworkClient client;
    EXPECT_EQ(client.connect(dvrNetAddress("127.0.0.1", port)), -1);
    EXPECT_FALSE(client.isConnected());
    // A name under the .invalid domain never resolves, so connect fails at resolution.
    EXPECT_EQ(client.connect(dvrNetAddress("no-such-host.invalid", 80)), -1);
}

TEST(dvrNetAddressTest, HostIsBounded) {
    // The 300-character host is cut to maximumHostLength; the port is stored as given, even 70000,
    // which no TCP port can be.
    dvrNetAddress address(std::string(300, 'h'), 70000);
    EXPECT_EQ(address.host().size(), dvrNetAddress::maximumHostLength);
    EXPECT_EQ(address.port(), 70000);
}

} // namespace
