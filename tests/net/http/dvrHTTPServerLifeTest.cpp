/*
 * Drives the server's lifetime and connection handling over raw sockets. Cases cover oversized
 * requests, idle and stalled clients, the connection limit, pool sizing, restart through reset,
 * stopping under load, verbose tracing, and keep-alive with pipelining. applySet feeds settings in
 * as console set commands, and maxthreads and port take effect only at the next reset. A reset can
 * move the listening port, so tests read listeningPort again afterwards. Many checks poll with
 * eventually because the server's threads work apart from the test's own thread.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <filesystem>
#include <arpa/inet.h>
#include <chrono>
#include <iostream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

#include "core/console/dvrCommand.h"
#include "core/log/dvrLog.h"
#include "net/http/dvrHTTPServerAccepterThread.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/net/dvrHTTPExchange.h"
#include "tests/support/net/dvrHTTPServerFixture.h"
#include "tests/support/net/dvrRawSocket.h"

namespace {

using dvrHTTPServerLifeTest = dvrHTTPServerFixture;

// Counts the entries of /proc/self/task, one per thread of this process, which ties the test to
// Linux.
std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Whether the server has closed (or answered on) the connection yet, without waiting.
bool hasClosedOrAnswered(const dvrRawSocket& socket) {
    // A zero timeout makes poll return at once; POLLIN is reported both when bytes arrived and
    // when the peer closed, and the tests need not tell which.
    pollfd entry{socket.descriptor(), POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

void applySet(dvrBoard& board, const char* key, const std::string& type, const std::string& value) {
    board.applySet(dvrCommand::parse("set board HTTPServer " + std::string(key) + " " + type + " " + value));
}

TEST_F(dvrHTTPServerLifeTest, OversizedRequestsAreRefused) {
    // Each case breaks the reader's bounds or line format differently: a request line of over 3000
    // bytes, one long header, a hundred headers, and a bare CR inside a header.
    const std::string cases[] = {
        "GET /" + std::string(3000, 'a') + " HTTP/1.0\r\n\r\n",
        "GET / HTTP/1.0\r\nX-Long: " + std::string(3000, 'x') + "\r\n\r\n",
        [] {
            std::string many = "GET / HTTP/1.0\r\n";
            for (int i = 0; i < 100; ++i)
                many += "X-Header-" + std::to_string(i) + ": value\r\n";
            return many + "\r\n";
        }(),
        "GET / HTTP/1.0\r\nBroken\rheader\r\n\r\n",
    };
    for (const std::string& request : cases) {
        SCOPED_TRACE(request.substr(0, 40));
        dvrHTTPExchange answer = dvrHTTPExchange::send(port, request);
        EXPECT_EQ(answer.statusLine, "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(answer.body, "[HTTP] Error: Bad request.\r\n");
    }
    // Headers that fit are read and not interpreted; bare LF line ends are accepted too.
    EXPECT_EQ(dvrHTTPExchange::send(port, "GET /camera/1 HTTP/1.0\nHost: x\nAccept: */*\n\n").status, 200);
}

TEST_F(dvrHTTPServerLifeTest, IdleClientsDoNotHoldTheWorkers) {
    // Two workers face twenty idle connections, every second one with a request line but no blank
    // line; the fresh request is answered only if idle connections hold no worker.
    applySet(*server, "maxthreads", "int", "2");
    applySet(*server, "reset", "int", "1");
    port = server->listeningPort();
    ASSERT_EQ(server->workerCount(), 2);
    std::vector<dvrRawSocket> idle;
    for (int i = 0; i < 20; ++i) {
        idle.push_back(dvrRawSocket::connectTo("127.0.0.1", port));
        if (i % 2)
            idle.back().write("GET /camera/1 HTTP/1.0\r\n"); // started, never finished
    }
    dvrHTTPExchange answer = dvrHTTPExchange::get(port, "/camera/1");
    EXPECT_EQ(answer.status, 200);
    // The idle clients were still waiting when the request was answered.
    for (const dvrRawSocket& socket : idle)
        EXPECT_FALSE(hasClosedOrAnswered(socket));
}

TEST_F(dvrHTTPServerLifeTest, TheConnectionLimitIsReachedAndKept) {
    // Exactly the limit is opened; the wait ends when all are counted or one was dropped, and the
    // next check tells those apart.
    const int limit = dvrHTTPServerAccepterThread::maximumConnections;
    std::vector<dvrRawSocket> idle;
    for (int i = 0; i < limit; ++i)
        idle.push_back(dvrRawSocket::connectTo("127.0.0.1", port));
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == limit || hasClosedOrAnswered(idle.front()); }));
    EXPECT_FALSE(hasClosedOrAnswered(idle.front())) << "a connection went although none was waiting";
    // Answering the first connection frees its slot, so the count falls to limit - 1.
    idle.front().write("GET /camera/1 HTTP/1.0\r\n\r\n");
    EXPECT_EQ(dvrHTTPExchange::parse(idle.front().readAll()).status, 200);

    // At the limit, a new connection makes the oldest unfinished request give way.
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == limit - 1; }));
    // Refilling the slot brings the count back to the limit; the request from get then forces out
    // the oldest unfinished connection, idle[1], while idle[2] keeps waiting.
    idle.push_back(dvrRawSocket::connectTo("127.0.0.1", port));
    ASSERT_TRUE(eventually([&] { return server->connectionCount() == limit; }));
    dvrHTTPExchange late = dvrHTTPExchange::get(port, "/camera/1");
    EXPECT_EQ(late.status, 200);
    EXPECT_TRUE(eventually([&] { return hasClosedOrAnswered(idle[1]); }));
    EXPECT_FALSE(hasClosedOrAnswered(idle[2]));
}

// A client connection whose receive buffer is small, so that a large answer it does not read
// stops flowing early.
dvrRawSocket connectWithSmallWindow(int port) {
    // SO_RCVBUF is set before connect so the small window holds from the handshake; the kernel may
    // round the size it actually uses.
    int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int size = 4096;
    ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return dvrRawSocket(descriptor);
}

TEST_F(dvrHTTPServerLifeTest, ClientsThatStopReadingHoldNoWorker) {
    directory.write("html/large.bin", std::string(4u << 20, 'x'));
    // More than the workers, and as many as the connection limit leaves beside the normal request.
    for (int slowClients : {40, dvrHTTPServerAccepterThread::maximumConnections - 1}) {
        SCOPED_TRACE(std::to_string(slowClients) + " slow clients");
        std::vector<dvrRawSocket> slow;
        for (int i = 0; i < slowClients; ++i) {
            slow.push_back(connectWithSmallWindow(port));
            slow.back().write("GET /large.bin HTTP/1.0\r\n\r\n");
        }
        // All of them have their answers under way and take no more. (Until then the workers are
        // busy, not held: each hands the kernel what the connection takes, a megabyte or more on
        // the loopback, which for hundreds of clients at once takes seconds on a slow machine.)
        ASSERT_TRUE(eventually([&] {
            return std::count_if(slow.begin(), slow.end(),
                                 [](const dvrRawSocket& s) { return hasClosedOrAnswered(s); }) == slowClients;
        }));
        auto began = std::chrono::steady_clock::now();
        dvrHTTPExchange answer = dvrHTTPExchange::get(port, "/camera/1");
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        std::cout << "[ MEASURED ] answered in " << seconds << " s beside " << slowClients
                  << " clients that stopped reading\n";
        EXPECT_EQ(answer.status, 200);
        EXPECT_LT(seconds, 3.0) << "a bound with a wide margin over the second asked for";
        // The slow clients still get their whole answers once they read (within the 10 s the
        // server waits for a client to take more: the last one has waited least).
        std::string whole = slow.back().readAll();
        EXPECT_EQ(dvrHTTPExchange::parse(whole).body.size(), 4u << 20);
        slow.clear();
        // The count must fall back to zero before the next pass, or that pass would meet the limit
        // early.
        ASSERT_TRUE(eventually([&] { return server->connectionCount() == 0; }));
    }
}

TEST_F(dvrHTTPServerLifeTest, ConnectAndCloseCyclesLeaveTheThreadsAlone) {
    // A thousand connections are closed at once, a third of them idle, a third mid-request and a
    // third without reading a full answer; the thread count must end where it began.
    std::size_t threads = threadCount();
    for (int i = 0; i < 1000; ++i) {
        dvrRawSocket socket = dvrRawSocket::connectTo("127.0.0.1", port);
        if (i % 3 == 1)
            socket.write("GET /cam");
        if (i % 3 == 2)
            socket.write("GET /camera/1 HTTP/1.0\r\n\r\n");
    }
    EXPECT_EQ(dvrHTTPExchange::get(port, "/camera/2").status, 200);
    EXPECT_EQ(threadCount(), threads);
}

TEST_F(dvrHTTPServerLifeTest, MaxThreadsSizesThePool) {
    const struct {
        const char* value;
        int workers;
    } cases[] = {{"1", 1}, {"5", 5}, {"16", 16}, {"40", 16}, {"0", 1}};
    for (const auto& c : cases) {
        applySet(*server, "maxthreads", "int", c.value);
        applySet(*server, "reset", "int", "1");
        EXPECT_EQ(server->workerCount(), c.workers) << c.value;
        EXPECT_EQ(dvrHTTPExchange::get(server->listeningPort(), "/camera/1").status, 200);
    }
}

TEST_F(dvrHTTPServerLifeTest, ResetListensAgainOnTheCurrentPort) {
    int free;
    {
        // Binding and closing a probe yields a port that was free a moment ago.
        dvrRawSocket probe = dvrRawSocket::listenOnLoopback();
        free = probe.port();
    }
    applySet(*server, "port", "int", std::to_string(free));
    EXPECT_EQ(server->listeningPort(), port); // taken at the next start only
    applySet(*server, "reset", "int", "1");
    EXPECT_EQ(server->listeningPort(), free);
    EXPECT_EQ(dvrHTTPExchange::get(free, "/camera/1").status, 200);
    // After reset nothing listens on the old port, so connecting throws.
    EXPECT_THROW(dvrRawSocket::connectTo("127.0.0.1", port), std::runtime_error);
    server->stop();
    EXPECT_FALSE(server->isStarted());
    EXPECT_EQ(server->listeningPort(), 0);
    EXPECT_THROW(dvrRawSocket::connectTo("127.0.0.1", free), std::runtime_error);
}

TEST_F(dvrHTTPServerLifeTest, StopAndResetWhileRequestsRun) {
    std::atomic<bool> running{true};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    // The clients read the port from an atomic because each reset may move it; refused connections
    // during a restart are swallowed.
    std::atomic<int> currentPort{port};
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&, i] {
            while (running) {
                try {
                    dvrHTTPExchange answer =
                        dvrHTTPExchange::get(currentPort, i % 2 ? "/camera/2?type=png" : "/camera/1");
                    if (answer.status == 200)
                        ++answered;
                } catch (const std::runtime_error&) {
                    // Refused while the server restarts.
                }
            }
        });
    for (int round = 0; round < 5; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        applySet(*server, "reset", "int", "1");
        currentPort = server->listeningPort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // stop comes before running is cleared, so requests are still arriving while the server shuts
    // down.
    server->stop();
    running = false;
    for (auto& client : clients)
        client.join();
    EXPECT_GT(answered.load(), 0);
    EXPECT_EQ(server->listeningPort(), 0);
}

TEST_F(dvrHTTPServerLifeTest, TraceLinesOnlyWithVerboseLogging) {
    dvrLog::setVerbose(false);
    // With verbose logging off, a request and a stop print nothing at all to stdout.
    testing::internal::CaptureStdout();
    EXPECT_EQ(dvrHTTPExchange::get(port, "/camera/1").status, 200);
    server->stop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    dvrLog::setVerbose(true);
    testing::internal::CaptureStdout();
    // start runs inside the second capture so the accepter's start line is traced along with the
    // request line.
    server->start();
    EXPECT_EQ(dvrHTTPExchange::get(server->listeningPort(), "/camera/1").status, 200);
    server->stop();
    std::string trace = testing::internal::GetCapturedStdout();
    dvrLog::setVerbose(false);
    EXPECT_NE(trace.find("Pyydetty URL: GET /camera/1 HTTP/1.0"), std::string::npos);
    EXPECT_NE(trace.find("accepter käynnistetty, init loppuu"), std::string::npos);
}

} // namespace

namespace {

using dvrHTTPKeepAliveTest = dvrHTTPServerFixture;

// Answers read one after another from one connection, each by its Content-Length.
std::vector<dvrHTTPExchange> readAnswers(const dvrRawSocket& socket, std::size_t count) {
    // Leftover bytes are kept between answers, since one read may end one answer and begin the
    // next; an empty read means the connection closed and ends the loop with fewer answers.
    std::vector<dvrHTTPExchange> answers;
    std::string buffered;
    while (answers.size() < count) {
        std::size_t headEnd = buffered.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            dvrHTTPExchange head = dvrHTTPExchange::parse(buffered.substr(0, headEnd + 4));
            std::size_t length = std::stoul(head.headers["content-length"]);
            if (buffered.size() >= headEnd + 4 + length) {
                answers.push_back(dvrHTTPExchange::parse(buffered.substr(0, headEnd + 4 + length)));
                buffered.erase(0, headEnd + 4 + length);
                continue;
            }
        }
        std::string more = socket.readSome(65536);
        if (more.empty())
            break;
        buffered += more;
    }
    return answers;
}

TEST_F(dvrHTTPKeepAliveTest, ClientsThatKeepTheConnectionGetSeveralAnswersOnIt) {
    dvrRawSocket socket = dvrRawSocket::connectTo("127.0.0.1", port);
    // An HTTP/1.1 request keeps the connection and the answer says keep-alive, though its status
    // line reads HTTP/1.0.
    socket.write("GET /camera/1 HTTP/1.1\r\nHost: a\r\n\r\n");
    std::vector<dvrHTTPExchange> first = readAnswers(socket, 1);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].statusLine, "HTTP/1.0 200 OK");
    EXPECT_EQ(first[0].headers["connection"], "keep-alive");
    // Two requests in one piece, the second asking to close.
    socket.write("GET /camera/2 HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
                 "GET /camera/1?type=png HTTP/1.1\r\nConnection: close\r\n\r\n");
    std::vector<dvrHTTPExchange> more = readAnswers(socket, 2);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0].headers["content-type"], "image/jpeg");
    EXPECT_EQ(more[1].headers["content-type"], "image/png");
    EXPECT_EQ(more[1].headers["connection"], "close");
    // The server closes after the answer that asked to close, so nothing more arrives.
    EXPECT_EQ(socket.readAll(), "");
}

TEST_F(dvrHTTPKeepAliveTest, PipelinedRequestsAreAllAnsweredInOrder) {
    // Pages whose bodies say which request they answer.
    constexpr int count = 100;
    std::string requests;
    for (int i = 0; i < count; ++i) {
        directory.write("html/page" + std::to_string(i) + ".txt", "page " + std::to_string(i));
        // At roughly 80 bytes each, the hundred requests come to more than 4096 bytes, so some
        // requests are split between reads.
        requests += "GET /page" + std::to_string(i) + ".txt HTTP/1.1\r\nHost: pipelining.example\r\nAccept: */*\r\n\r\n";
    }
    ASSERT_GT(requests.size(), 4096u) << "more than one read of the server";
    dvrRawSocket socket = dvrRawSocket::connectTo("127.0.0.1", port);
    socket.write(requests);
    std::vector<dvrHTTPExchange> answers = readAnswers(socket, count);
    ASSERT_EQ(answers.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(answers[static_cast<std::size_t>(i)].body, "page " + std::to_string(i));
    // The stream is still in step for the next request.
    socket.write("GET /page7.txt HTTP/1.1\r\nConnection: close\r\n\r\n");
    std::vector<dvrHTTPExchange> last = readAnswers(socket, 1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].body, "page 7");
}

TEST_F(dvrHTTPKeepAliveTest, ErrorsAndPlainHttp10CloseTheConnection) {
    // Each answer says close: a plain HTTP/1.0 request, a 404 on HTTP/1.1 and a 405 on HTTP/1.1.
    for (const char* request : {"GET /camera/1 HTTP/1.0\r\n\r\n", "GET /camera/9 HTTP/1.1\r\n\r\n",
                                "POST / HTTP/1.1\r\n\r\n"}) {
        dvrHTTPExchange answer = dvrHTTPExchange::send(port, request);
        EXPECT_EQ(answer.headers["connection"], "close") << request;
    }
}

} // namespace
