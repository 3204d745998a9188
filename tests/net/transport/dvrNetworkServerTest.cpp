/*
 * Exercises dvrNetworkServer on loopback. A server listens on port 0 so the system picks a free
 * port, a client or raw socket connects to boundPort(), and acceptOne waits for the pending
 * connection before taking it. The tests cover accept that does not block, two-way traffic on an
 * accepted connection, listening on every interface and on IPv6, a port already in use, and
 * freeing the port on close.
 */
#include <gtest/gtest.h>

#include <memory>
#include <poll.h>

#include "net/transport/dvrNetworkClient.h"
#include "net/transport/dvrNetworkServer.h"
#include "tests/support/net/dvrRawSocket.h"

namespace {

// Waits until the listener has a connection to hand out.
std::unique_ptr<dvrNetwork> acceptOne(dvrNetworkServer& server) {
    // Waits at most 5000 ms for the listening handle to become readable. A timeout (0) or an error
    // (-1) from poll gives nullptr instead of an accept that could hang the test.
    pollfd entry{server.listeningHandle(), POLLIN, 0};
    if (poll(&entry, 1, 5000) != 1)
        return nullptr;
    return server.accept();
}

TEST(dvrNetworkServerTest, PortZeroListensOnAFreePortAndAcceptDoesNotWait) {
    dvrNetworkServer server(dvrNetAddress("127.0.0.1", 0));
    EXPECT_EQ(server.accept(), nullptr); // not listening yet
    ASSERT_EQ(server.listen(), 1);
    EXPECT_GT(server.boundPort(), 0);
    // With listening started but nobody connecting, accept returns at once with nullptr rather
    // than blocking.
    EXPECT_EQ(server.accept(), nullptr);
    EXPECT_FALSE(server.isConnected());
}

TEST(dvrNetworkServerTest, AcceptedConnectionsTalkBothWays) {
    dvrNetworkServer server(dvrNetAddress("127.0.0.1", 0));
    ASSERT_EQ(server.listen(), 1);
    dvrRawSocket peer = dvrRawSocket::connectTo("127.0.0.1", server.boundPort());
    std::unique_ptr<dvrNetwork> connection = acceptOne(server);
    ASSERT_NE(connection, nullptr);
    EXPECT_TRUE(connection->isConnected());
    dvrNetAddress address = connection->peerAddress();
    EXPECT_EQ(address.host(), "127.0.0.1");
    EXPECT_EQ(address.port(), peer.localPort());
    peer.write("hello\r\n");
    char line[16];
    // readLine returns the length plus one: 6 for the five letters of hello, with CR LF stripped.
    // A maximum of 15 leaves room in the 16-byte buffer for the terminator.
    EXPECT_EQ(connection->readLine(line, 15), 6);
    EXPECT_STREQ(line, "hello");
    EXPECT_EQ(connection->sendText("world"), 5);
    // Closing first lets readAll on the peer see the end of the stream and return.
    connection->close();
    EXPECT_EQ(peer.readAll(), "world");
}

TEST(dvrNetworkServerTest, EveryInterfaceTakesIPv4Clients) {
    // An empty host binds every interface, and a client on the IPv4 loopback still gets through.
    dvrNetworkServer server(dvrNetAddress("", 0));
    ASSERT_EQ(server.listen(), 1);
    dvrNetworkClient client;
    ASSERT_EQ(client.connect(dvrNetAddress("127.0.0.1", server.boundPort())), 1);
    std::unique_ptr<dvrNetwork> connection = acceptOne(server);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->peerAddress().host(), "127.0.0.1");
}

TEST(dvrNetworkServerTest, IPv6LoopbackWorks) {
    dvrNetworkServer server(dvrNetAddress("::1", 0));
    // Listening fails where ::1 is not configured, so the test skips rather than fails.
    if (server.listen() != 1)
        GTEST_SKIP() << "this machine has no IPv6 loopback address";
    dvrNetworkClient client;
    ASSERT_EQ(client.connect(dvrNetAddress("::1", server.boundPort())), 1);
    std::unique_ptr<dvrNetwork> connection = acceptOne(server);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->peerAddress().host(), "::1");
    EXPECT_EQ(client.sendText("v6\r\n"), 4);
    char line[8];
    // Three is the two letters plus one.
    EXPECT_EQ(connection->readLine(line, 7), 3);
    EXPECT_STREQ(line, "v6");
}

TEST(dvrNetworkServerTest, APortInUseCannotBeListenedOn) {
    dvrNetworkServer first(dvrNetAddress("127.0.0.1", 0));
    ASSERT_EQ(first.listen(), 1);
    dvrNetworkServer second(dvrNetAddress("127.0.0.1", first.boundPort()));
    // The failure is reported on standard output, which is captured here so the message can be
    // checked.
    testing::internal::CaptureStdout();
    EXPECT_EQ(second.listen(), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Cannot listen"), std::string::npos);
    EXPECT_FALSE(second.isListening());
    EXPECT_EQ(second.accept(), nullptr);
}

TEST(dvrNetworkServerTest, CloseStopsListeningAndFreesThePort) {
    dvrNetworkServer server(dvrNetAddress("127.0.0.1", 0));
    ASSERT_EQ(server.listen(), 1);
    int port = server.boundPort();
    EXPECT_TRUE(server.close());
    // A second close finds nothing open and returns false.
    EXPECT_FALSE(server.close());
    // A new server on the same port listens at once, so close released the port.
    dvrNetworkServer again(dvrNetAddress("127.0.0.1", port));
    EXPECT_EQ(again.listen(), 1);
}

} // namespace
