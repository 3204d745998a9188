/*
 * Builds a running server and tears it down. The listener goes to the accepter thread, and the
 * workers share one request queue and one open-connection counter with it. A worker gives a
 * connection that goes on back through the accepter's giveBack.
 */
#include "net/http/dvrHTTPServer.h"

#include "net/http/dvrHTTPServerAccepterThread.h"
#include "net/http/dvrHTTPServerThread.h"
#include "net/http/dvrHTTPTrace.h"
#include "net/transport/dvrNetworkServer.h"

dvrHTTPServer::dvrHTTPServer(const std::string& address, int port, int workerCount,
                             const dvrHTTPRequestHandler& handler) {
    auto listener = std::make_unique<dvrNetworkServer>(dvrNetAddress(address, port));
    listener->listen();
    // The accepter exists before any worker because each worker thread runs as soon as it is made,
    // and its give-back callback goes through accepter_.
    accepter_ = std::make_unique<dvrHTTPServerAccepterThread>(std::move(listener), queue_, openConnections_);
    for (int i = 0; i < workerCount; ++i) {
        dvrHTTPTrace::line("LUODAAN SÄIE...");
        workers_.push_back(std::make_unique<dvrHTTPServerThread>(
            queue_, handler, openConnections_,
            [this](std::unique_ptr<dvrNetwork> connection, std::string remainder, std::optional<dvrHTTPAnswer> rest) {
                accepter_->giveBack(std::move(connection), std::move(remainder), std::move(rest));
            }));
    }
    // Started last, so every worker already exists before any request reaches the queue.
    accepter_->start();
}

dvrHTTPServer::~dvrHTTPServer() {
    // No new requests first; then idle workers end at once and busy ones after their answer.
    accepter_->stop();
    queue_.stop();
    for (auto& worker : workers_) {
        worker->join();
        dvrHTTPTrace::line("säie tuhottu");
    }
}

int dvrHTTPServer::boundPort() const { return accepter_->boundPort(); }
