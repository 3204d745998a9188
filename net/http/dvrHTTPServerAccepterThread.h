#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/http/dvrHTTPAnswer.h"
#include "net/http/dvrHTTPRequestReader.h"

class dvrHTTPConnectionQueue;
class dvrNetwork;
class dvrNetworkServer;

// Accepts connections, reads their requests and sends the answers that clients do not take at
// once, all with one poll over the listening socket, a wake-up descriptor and every connection
// still sending its request or still taking its answer. Only whole requests reach the workers,
// and no worker waits for a slow client: clients that send or read slowly, or not at all, never
// hold a worker. Each has a deadline (for its whole request, or for taking more of its answer),
// and when the connection limit is reached and another client is waiting, the one with the
// oldest deadline goes.
class dvrHTTPServerAccepterThread {
public:
    static constexpr int maximumConnections = 512;
    static constexpr std::chrono::milliseconds requestDeadline{10000};
    // A client that takes nothing of its answer for this long is dropped.
    static constexpr std::chrono::milliseconds sendDeadline{10000};

    dvrHTTPServerAccepterThread(std::unique_ptr<dvrNetworkServer> listener, dvrHTTPConnectionQueue& queue,
                                std::atomic<int>& openConnections);
    ~dvrHTTPServerAccepterThread();
    // Runs the thread; call once, after everything that may receive requests exists.
    void start();
    dvrHTTPServerAccepterThread(const dvrHTTPServerAccepterThread&) = delete;
    dvrHTTPServerAccepterThread& operator=(const dvrHTTPServerAccepterThread&) = delete;

    // Signals, wakes and joins the thread; connections still being read or sent to are closed.
    void stop();
    // A connection that goes on (any thread): rest is what the client has not taken yet of its
    // answer; without it (or after it) the connection is read again for its next request, which
    // begins with remainder.
    void giveBack(std::unique_ptr<dvrNetwork> connection, std::string remainder, std::optional<dvrHTTPAnswer> rest);
    int boundPort() const;

private:
    struct Client {
        std::unique_ptr<dvrNetwork> connection;
        dvrHTTPRequestReader reader;
        std::chrono::steady_clock::time_point deadline;
        // While there is one, the client is taking this answer; remainder waits for it.
        std::optional<dvrHTTPAnswer> answer;
        std::string remainder;
    };
    struct Returned {
        std::unique_ptr<dvrNetwork> connection;
        std::string remainder;
        std::optional<dvrHTTPAnswer> rest;
    };

    void run();
    void acceptPending();
    void takeBackReturned();
    // Starts reading the client's next request from its remainder; false when it is finished
    // here (handed on).
    bool readNext(Client& client);
    // Feeds bytes to a connection's request; false when it is finished here (handed on).
    bool feed(Client& client, std::string_view bytes);
    void wake();
    // Reads what the connection has sent; false when it is finished here (handed on or dropped).
    bool readFrom(Client& client);
    // Sends what the client takes of its answer; false when it is finished here.
    bool sendTo(Client& client);
    void drop(Client& client);

    std::unique_ptr<dvrNetworkServer> listener_;
    dvrHTTPConnectionQueue& queue_;
    std::atomic<int>& openConnections_;
    std::vector<Client> clients_;
    std::mutex returnedLock_;
    std::vector<Returned> returned_;
    int wakeDescriptor_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
