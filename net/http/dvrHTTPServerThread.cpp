/*
 * Each worker thread blocks on the shared queue and answers a request with the handler, or with a
 * refusal when it was not read whole. It sends what the client takes at once. The connection then
 * goes back to the accepter (with any unsent rest of the answer, or for its next request) or is
 * closed, and the shared count falls. An empty pop ends the thread.
 */
#include "net/http/dvrHTTPServerThread.h"

#include "net/http/dvrHTTPConnectionQueue.h"
#include "net/http/dvrHTTPRequestHandler.h"
#include "net/http/dvrHTTPTrace.h"
#include "net/picture/dvrPictureEncoder.h"

dvrHTTPServerThread::dvrHTTPServerThread(dvrHTTPConnectionQueue& queue, const dvrHTTPRequestHandler& handler,
                                         std::atomic<int>& openConnections, GiveBack giveBack)
    : queue_(queue), handler_(handler), openConnections_(openConnections), giveBack_(std::move(giveBack)),
      thread_([this] { run(); }) {}

dvrHTTPServerThread::~dvrHTTPServerThread() { join(); }

void dvrHTTPServerThread::join() {
    if (thread_.joinable())
        thread_.join();
}

void dvrHTTPServerThread::run() {
    dvrHTTPTrace::line("säie käynnistyi");
    // One encoder per thread, reused across its requests and never shared.
    dvrPictureEncoder encoder;
    for (;;) {
        dvrHTTPTrace::line("nukahdetaan");
        std::optional<dvrHTTPConnectionQueue::Request> request = queue_.pop();
        dvrHTTPTrace::line("herätys");
        // The queue gives nothing once it is stopped, which ends the worker.
        if (!request)
            break;
        dvrHTTPTrace::line("joku käsitteli yhteyden");
        request->connection->setTimeout(connectionTimeoutMilliseconds);
        dvrHTTPAnswer answer = request->readWhole
                                   ? handler_.handle(request->requestLine, request->keepAlive, encoder)
                                   : handler_.refuse();
        dvrHTTPAnswer::Progress progress = answer.sendSome(*request->connection);
        dvrHTTPTrace::line("pyyntö käsitelty");
        bool handBack = progress == dvrHTTPAnswer::Progress::blocked ||
                        (progress == dvrHTTPAnswer::Progress::done && answer.keepsConnection());
        // Without a callback, or once the client has gone, the connection is closed here instead.
        if (handBack && giveBack_ && request->connection->isConnected()) {
            std::optional<dvrHTTPAnswer> rest;
            // A finished answer leaves no rest, so the accepter reads the next request.
            if (progress == dvrHTTPAnswer::Progress::blocked)
                rest = std::move(answer);
            giveBack_(std::move(request->connection), std::move(request->remainder), std::move(rest));
            continue;
        }
        request->connection->close();
        dvrHTTPTrace::line("yhteys suljettu");
        request->connection.reset();
        // Each connection ended here leaves the count shared with the accepter.
        --openConnections_;
    }
    dvrHTTPTrace::line("säie sammui");
}
