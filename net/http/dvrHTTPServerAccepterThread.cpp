/*
 * Runs one thread that polls a wake-up eventfd, the listening socket and every connection still
 * reading its request or taking its answer. An accepted connection becomes a Client with a request
 * deadline, and readFrom feeds its bytes to the request reader. feed then moves a finished or
 * refused request to the worker queue, so the client leaves clients_. Workers return connections
 * through giveBack into returned_, guarded by returnedLock_ and followed by a wake.
 * takeBackReturned turns each one back into a client that either sends the rest of its answer or
 * reads its next request. openConnections_ rises on accept and falls on drop, on a refused queue
 * push and for returns still pending at stop.
 */
#include "net/http/dvrHTTPServerAccepterThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "core/log/dvrLog.h"
#include "net/http/dvrHTTPConnectionQueue.h"
#include "net/http/dvrHTTPTrace.h"
#include "net/transport/dvrNetworkServer.h"

namespace {
// Connections taken from the listen queue per wake-up, so reading keeps its turn.
constexpr int acceptBurst = 64;
// How often a saturated accepter looks again for a finished connection.
constexpr int saturatedPollMilliseconds = 20;
} // namespace

dvrHTTPServerAccepterThread::dvrHTTPServerAccepterThread(std::unique_ptr<dvrNetworkServer> listener,
                                                         dvrHTTPConnectionQueue& queue,
                                                         std::atomic<int>& openConnections)
    : listener_(std::move(listener)), queue_(queue), openConnections_(openConnections) {
    // Non-blocking, so neither wake nor the drain in run can block. If creation fails, poll
    // ignores the negative descriptor and returns are noticed only when poll times out.
    wakeDescriptor_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeDescriptor_ < 0)
        logError("[HTTP] Cannot create the accepter's wake-up descriptor.\n");
}

void dvrHTTPServerAccepterThread::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

dvrHTTPServerAccepterThread::~dvrHTTPServerAccepterThread() {
    stop();
    if (wakeDescriptor_ >= 0)
        ::close(wakeDescriptor_);
}

void dvrHTTPServerAccepterThread::wake() {
    if (wakeDescriptor_ >= 0) {
        std::uint64_t one = 1;
        // Each write adds to the eventfd counter, so several wakes before a poll make one readable
        // event that a single read drains.
        [[maybe_unused]] ssize_t written = write(wakeDescriptor_, &one, sizeof one);
    }
}

void dvrHTTPServerAccepterThread::stop() {
    {
        // stopping_ is set under the same lock as returned_. giveBack therefore either sees it and
        // ends its connection, or has already queued the connection, which is counted down after
        // the join. No returned connection escapes both.
        std::lock_guard<std::mutex> guard(returnedLock_);
        stopping_ = true;
    }
    wake();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::mutex> guard(returnedLock_);
    // Connections that were returned but never taken back by the thread are released here and
    // leave the count.
    openConnections_ -= static_cast<int>(returned_.size());
    returned_.clear();
}

void dvrHTTPServerAccepterThread::giveBack(std::unique_ptr<dvrNetwork> connection, std::string remainder,
                                           std::optional<dvrHTTPAnswer> rest) {
    {
        std::lock_guard<std::mutex> guard(returnedLock_);
        // The thread no longer takes anything back, so the connection ends here.
        if (stopping_) {
            connection.reset();
            --openConnections_;
            return;
        }
        returned_.push_back({std::move(connection), std::move(remainder), std::move(rest)});
    }
    wake();
}

void dvrHTTPServerAccepterThread::takeBackReturned() {
    std::vector<Returned> returned;
    {
        std::lock_guard<std::mutex> guard(returnedLock_);
        // Swapping keeps the lock short, so workers can go on giving back while these are
        // processed.
        returned.swap(returned_);
    }
    auto now = std::chrono::steady_clock::now();
    for (Returned& back : returned) {
        Client client{std::move(back.connection), {}, now, std::move(back.rest), std::move(back.remainder)};
        // A client with the rest of an answer waits for POLLOUT under the send deadline. Otherwise
        // readNext begins its next request from the remainder. It is not kept when that remainder
        // already holds a whole request that went straight to the queue.
        if (client.answer) {
            client.deadline = now + sendDeadline;
            clients_.push_back(std::move(client));
        } else if (readNext(client)) {
            clients_.push_back(std::move(client));
        }
    }
}

int dvrHTTPServerAccepterThread::boundPort() const { return listener_ ? listener_->boundPort() : 0; }

void dvrHTTPServerAccepterThread::drop(Client& client) {
    client.answer.reset();
    client.connection.reset();
    --openConnections_;
}

bool dvrHTTPServerAccepterThread::readNext(Client& client) {
    // A kept connection waits for its next request like a new one, with a fresh deadline.
    client.reader = dvrHTTPRequestReader();
    client.deadline = std::chrono::steady_clock::now() + requestDeadline;
    std::string bytes = std::move(client.remainder);
    // A moved-from string is only valid, not known to be empty, so it is cleared before the client
    // can gather a new remainder.
    client.remainder.clear();
    // An empty remainder just waits for bytes from the client.
    return bytes.empty() || feed(client, bytes);
}

bool dvrHTTPServerAccepterThread::readFrom(Client& client) {
    char bytes[4096];
    int got = client.connection->receiveAvailable(bytes, sizeof bytes);
    if (got < 0) {
        drop(client); // the client went away before its request was complete
        return false;
    }
    return feed(client, std::string_view(bytes, static_cast<std::size_t>(got)));
}

bool dvrHTTPServerAccepterThread::sendTo(Client& client) {
    switch (client.answer->sendSome(*client.connection)) {
    case dvrHTTPAnswer::Progress::blocked:
        // The deadline moves on after each round of sending, so only a client that stops taking
        // its answer reaches it.
        client.deadline = std::chrono::steady_clock::now() + sendDeadline;
        return true;
    case dvrHTTPAnswer::Progress::done:
        // With a kept connection the remainder, which waited while the answer went out, now starts
        // the next request.
        if (client.answer->keepsConnection() && client.connection->isConnected()) {
            client.answer.reset();
            return readNext(client);
        }
        break;
    case dvrHTTPAnswer::Progress::failed:
        break;
    }
    client.connection->close();
    drop(client);
    return false;
}

bool dvrHTTPServerAccepterThread::feed(Client& client, std::string_view bytes) {
    dvrHTTPRequestReader::State state = client.reader.feed(bytes);
    if (state == dvrHTTPRequestReader::State::reading)
        return true;
    for (const std::string& header : client.reader.headerLines())
        dvrHTTPTrace::line("", header);
    dvrHTTPConnectionQueue::Request request;
    request.connection = std::move(client.connection);
    request.requestLine = client.reader.requestLine();
    // A request that is too large or malformed still goes to a worker, which answers it with a
    // refusal.
    request.readWhole = state == dvrHTTPRequestReader::State::complete;
    request.keepAlive = client.reader.wantsKeepAlive();
    request.remainder = client.reader.remainder();
    // If the queue does not take the request, the connection no longer counts. The client is
    // finished here either way, because its connection has left it.
    if (!queue_.push(std::move(request)))
        --openConnections_;
    return false;
}

void dvrHTTPServerAccepterThread::acceptPending() {
    for (int taken = 0; taken < acceptBurst; ++taken) {
        const bool full = openConnections_.load() >= maximumConnections;
        // When full and no client can give way, accepting stops and the connections stay in the
        // listen queue.
        if (full && clients_.empty())
            return;
        std::unique_ptr<dvrNetwork> connection = listener_->accept();
        if (!connection)
            return;
        if (full) {
            // Only a connection that is actually waiting makes the client with the oldest
            // deadline give way, so the limit is reached and kept.
            auto oldest = std::min_element(clients_.begin(), clients_.end(),
                                           [](const Client& a, const Client& b) { return a.deadline < b.deadline; });
            // For example, with 512 connections open and three clients reading, the client with
            // the earliest deadline is dropped (511), and the new connection brings the count back
            // to 512.
            drop(*oldest);
            clients_.erase(oldest);
        }
        ++openConnections_;
        clients_.push_back({std::move(connection), {}, std::chrono::steady_clock::now() + requestDeadline, {}, {}});
    }
}

void dvrHTTPServerAccepterThread::run() {
    std::vector<pollfd> descriptors;
    while (!stopping_) {
        // Saturated means every slot is held by the queue or the workers and none can be evicted.
        // The listener then leaves the poll (a negative descriptor is ignored), and a short
        // timeout lets the thread notice workers that close connections, because those do not wake
        // it.
        const bool saturated = openConnections_.load() >= maximumConnections && clients_.empty();
        descriptors.clear();
        descriptors.push_back({wakeDescriptor_, POLLIN, 0});
        descriptors.push_back({saturated ? -1 : listener_->listeningHandle(), POLLIN, 0});
        auto now = std::chrono::steady_clock::now();
        // With no clients, the wait is capped at one request deadline.
        auto nearest = now + requestDeadline;
        for (const Client& client : clients_) {
            descriptors.push_back(
                {client.connection->pollHandle(), static_cast<short>(client.answer ? POLLOUT : POLLIN), 0});
            nearest = std::min(nearest, client.deadline);
        }
        int timeout = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(nearest - now).count() + 1);
        if (saturated) {
            dvrHTTPTrace::line("odotellaan");
            timeout = saturatedPollMilliseconds;
        }
        // A deadline already past gives a negative timeout, which poll would take as waiting
        // forever.
        int ready = poll(descriptors.data(), descriptors.size(), std::max(timeout, 0));
        if (ready < 0 && errno != EINTR) {
            logError("[HTTP] Waiting for connections failed.\n");
            break;
        }
        if (saturated)
            dvrHTTPTrace::line("odottelu päättyy");
        if (stopping_)
            break;
        if (descriptors[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t drained = read(wakeDescriptor_, &count, sizeof count);
        }
        // Clients taken back are appended after the polled ones and have no poll entry. Only the
        // first polled clients are matched to descriptors, offset by the wake and listener
        // entries.
        std::size_t polled = clients_.size();
        takeBackReturned();
        // Requests and answers first, then expired clients, then new connections.
        now = std::chrono::steady_clock::now();
        std::vector<Client> still;
        still.reserve(clients_.size());
        for (std::size_t i = 0; i < clients_.size(); ++i) {
            Client& client = clients_[i];
            if (i < polled && descriptors[i + 2].revents) {
                bool goesOn = client.answer ? sendTo(client) : readFrom(client);
                if (!goesOn)
                    continue;
            }
            // This also drops a client that was just served but whose deadline stayed in the past.
            if (now >= client.deadline) {
                drop(client);
                continue;
            }
            still.push_back(std::move(client));
        }
        clients_.swap(still);
        // Accepting comes after the sweep, so slots freed this round count, and new connections
        // join the next poll.
        if (descriptors[1].revents)
            acceptPending();
    }
    for (Client& client : clients_)
        drop(client);
    clients_.clear();
}
