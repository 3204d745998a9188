/*
 * Runs one reader thread per remote connection. The constructor starts run(), which loops until
 * stopping_ is set or the connection drops. Each pass sends the pending real-time text, polls for
 * readable data, parses a response header and reads its payload. stop() sets stopping_ and closes
 * the connection so the loop exits, then joins the thread. waitForEnd sleeps on endWake_ until run
 * sets ended_, and readerEnded is reported only when the loop ended without stop.
 */
#include "net/remote/dvrClientThread.h"

#include <pthread.h>

#include <chrono>
#include <vector>

#include "net/remote/dvrRemoteReplyParser.h"
#include "net/transport/dvrNetwork.h"

namespace {
// Response header lines are short; anything longer is not one and is read on as lines.
constexpr int longestLine = 1024;
// Poll timeout of each loop pass. It also bounds how long a posted real-time text waits before
// sendPending picks it up.
constexpr int readinessWaitMilliseconds = 10;
} // namespace

dvrClientThread::dvrClientThread(std::shared_ptr<dvrNetwork> connection, Mode mode, Listener& listener)
    : connection_(std::move(connection)), mode_(mode), listener_(listener) {
    // thread_ is declared last, so every member run() reads is already built when the thread
    // starts here.
    thread_ = std::thread([this] { run(); });
}

dvrClientThread::~dvrClientThread() { stop(); }

bool dvrClientThread::waitForEnd(int milliseconds) {
    std::unique_lock<std::mutex> guard(endLock_);
    return endWake_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return ended_; });
}

void dvrClientThread::stop() {
    stopping_ = true;
    // Closing first is what wakes the reader, so join does not wait on the network.
    connection_->close();
    if (thread_.joinable())
        thread_.join();
}

void dvrClientThread::postRealtime(std::string text) {
    std::lock_guard<std::mutex> guard(pendingLock_);
    pending_ = std::move(text);
}

void dvrClientThread::sendPending() {
    std::string text;
    {
        std::lock_guard<std::mutex> guard(pendingLock_);
        if (pending_.empty())
            return;
        // The swap empties the slot, so a text is taken only once. A text equal to lastSent_ is
        // dropped, so posting "A", then "A" again after it went out, sends "A" once.
        text.swap(pending_);
        if (text == lastSent_)
            return;
        lastSent_ = text;
    }
    // Sent outside pendingLock_, so postRealtime callers are never held up by the network.
    connection_->sendText(text);
}

void dvrClientThread::run() {
    // Named so that process views (top -H, /proc) show which threads read other recorders.
    pthread_setname_np(pthread_self(), mode_ == Mode::dispatch ? threadName : "client-discard");
    std::vector<char> line(longestLine + 1);
    std::string payload;
    bool protocolError = false;
    while (!stopping_ && connection_->isConnected()) {
        sendPending();
        if (!connection_->isReadable(readinessWaitMilliseconds))
            continue;
        int got = connection_->readLine(line.data(), longestLine);
        if (got < 0)
            break;
        if (got == 0)
            continue;
        listener_.lineReceived();
        // The last of the got characters read is left out of the header text.
        auto header = dvrRemoteReplyParser::responseHeader(std::string_view(line.data(), static_cast<std::size_t>(got - 1)));
        if (header.kind == dvrRemoteReplyParser::ResponseHeader::Kind::other)
            continue;
        if (header.kind == dvrRemoteReplyParser::ResponseHeader::Kind::broken) {
            protocolError = true;
            break;
        }
        // Sizes the buffer to the announced length before receive writes into it; a length of 0
        // gives an empty payload.
        payload.assign(header.length, '\0');
        if (header.length > 0) {
            // A payload cut short leaves the stream at an unknown place.
            if (connection_->receive(payload.data(), header.length) != static_cast<int>(header.length)) {
                // A short read counts as a protocol error only while the connection is still up. A
                // peer that closed mid-payload ends the reader without one.
                protocolError = connection_->isConnected();
                break;
            }
            listener_.lineReceived();
        }
        if (mode_ == Mode::dispatch)
            listener_.responseReceived(header.id, payload);
        // A large payload's buffer is not kept between responses.
        if (payload.capacity() > 65536)
            std::string().swap(payload);
    }
    connection_->close();
    {
        std::lock_guard<std::mutex> guard(endLock_);
        ended_ = true;
    }
    endWake_.notify_all();
    // A reader ended by stop() does not call back, so the owner that stopped it gets no notice of
    // its own request.
    if (!stopping_)
        listener_.readerEnded(*this, protocolError);
}
