#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "net/http/dvrHTTPAnswer.h"

class dvrHTTPConnectionQueue;
class dvrHTTPRequestHandler;
class dvrNetwork;

// One worker: takes read requests from the queue and answers each, sending what the client
// takes at once. The connection is then closed, or handed back to the accepter: with the rest of
// an answer the client has not taken yet, or for its next request when the client keeps it open.
class dvrHTTPServerThread {
public:
    // Takes a connection with the bytes of its next request that already arrived and the part
    // of its answer still to send (none when all of it has gone).
    using GiveBack = std::function<void(std::unique_ptr<dvrNetwork>, std::string, std::optional<dvrHTTPAnswer>)>;

    // HTTP connections wait this long for the client before they give up.
    static constexpr int connectionTimeoutMilliseconds = 10000;

    // openConnections counts the accepter's connections; the worker lowers it for each one it ends.
    dvrHTTPServerThread(dvrHTTPConnectionQueue& queue, const dvrHTTPRequestHandler& handler,
                        std::atomic<int>& openConnections, GiveBack giveBack);
    ~dvrHTTPServerThread();
    dvrHTTPServerThread(const dvrHTTPServerThread&) = delete;
    dvrHTTPServerThread& operator=(const dvrHTTPServerThread&) = delete;

    // Waits until the thread has ended; the queue must be stopped first.
    void join();

private:
    void run();

    dvrHTTPConnectionQueue& queue_;
    const dvrHTTPRequestHandler& handler_;
    std::atomic<int>& openConnections_;
    GiveBack giveBack_;
    std::thread thread_;
};
