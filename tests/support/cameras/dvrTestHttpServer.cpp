/*
 * Runs a minimal HTTP/1.1 server on the loopback interface with one thread. The thread accepts one
 * connection at a time, answers one request on it and closes it. The test thread sets the
 * behaviour (a Mode, a delay, and pictures by path, by queue or in rotation) under lock_. The test
 * thread reads back the logged requests, or waits on changed_ for a request count or a stall. A
 * byte written to the wake pipe by the destructor makes the poll in run and in serve return.
 * stopping_ ends any wait in waitWhile.
 */
#include "tests/support/cameras/dvrTestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/core/dvrFreePort.h"

namespace {

// A request whose headers grow past 16 KiB without a blank line is dropped without an answer.
constexpr std::size_t largestRequest = 16384;
constexpr std::size_t hugeBodySize = 9u * 1024u * 1024u;

// Loops until every byte is sent, because send may accept only part. MSG_NOSIGNAL makes a closed
// peer show up as an error instead of SIGPIPE.
bool sendAll(int connection, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t written = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

// Content-Length always equals body.size(). Each header in extraHeaders must end with "\r\n".
std::string answer(const std::string& status, const std::string& type, const std::string& body,
                   const std::string& extraHeaders = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

dvrTestHttpServer::dvrTestHttpServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int pipeEnds[2];
    if (listener_ < 0 || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("test server: no socket");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    // A port of 0 means listening failed.
    port_ = dvrListenOnLoopback(listener_, 16);
    if (port_ == 0)
        throw std::runtime_error("test server: cannot listen");
    // The thread starts last, so every descriptor it polls already exists.
    thread_ = std::thread([this] { run(); });
}

dvrTestHttpServer::~dvrTestHttpServer() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    char wake = 1;
    // The byte is never read, so the pipe stays readable from then on. Every later poll in run or
    // serve sees it and returns.
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &wake, 1);
    // The thread is joined before the descriptors it polls are closed.
    thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void dvrTestHttpServer::setMode(Mode mode) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        mode_ = mode;
    }
    // The notify wakes a stalled serve, which checks again whether the mode is still stall.
    changed_.notify_all();
}

void dvrTestHttpServer::setSlowDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> guard(lock_);
    slowDelay_ = delay;
}

void dvrTestHttpServer::setFrames(std::vector<std::vector<std::uint8_t>> frames) {
    std::lock_guard<std::mutex> guard(lock_);
    frames_ = std::move(frames);
    // The rotation starts again from the first frame.
    nextFrame_ = 0;
}

void dvrTestHttpServer::queuePictures(std::vector<std::vector<std::uint8_t>> pictures) {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& picture : pictures)
        queued_.push_back(std::move(picture));
}

void dvrTestHttpServer::setPicture(const std::string& path, std::vector<std::uint8_t> jpeg) {
    std::lock_guard<std::mutex> guard(lock_);
    pictures_[path] = std::move(jpeg);
}

std::vector<dvrTestHttpServer::Request> dvrTestHttpServer::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::size_t dvrTestHttpServer::requestCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.size();
}

bool dvrTestHttpServer::waitForRequests(std::size_t count) const {
    std::unique_lock<std::mutex> guard(lock_);
    // Returns false if fewer than count requests have arrived within 20 seconds.
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return requests_.size() >= count; });
}

bool dvrTestHttpServer::waitForStall() const {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return stalling_; });
}

// Waits up to longest. With untilModeChanges it also returns as soon as the mode leaves stall. It
// returns false only when the server is stopping.
bool dvrTestHttpServer::waitWhile(std::chrono::milliseconds longest, bool untilModeChanges) {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, longest, [&] { return stopping_ || (untilModeChanges && mode_ != Mode::stall); });
    return !stopping_;
}

void dvrTestHttpServer::run() {
    for (;;) {
        pollfd watched[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // A failed poll, such as one cut short by a signal, is simply retried.
        if (::poll(watched, 2, -1) < 0)
            continue;
        if (watched[1].revents != 0)
            return;
        int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serve(connection);
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }
}

std::string dvrTestHttpServer::body(const std::string& target) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = pictures_.find(target);
    // A target with a query falls back to its path: "/snap.jpg?t=5" finds "/snap.jpg".
    if (found == pictures_.end())
        found = pictures_.find(target.substr(0, target.find('?')));
    if (found != pictures_.end())
        return std::string(found->second.begin(), found->second.end());
    // Queued pictures are served once each, oldest first, before the rotation. With three frames,
    // successive requests get frames 0, 1, 2, 0, and so on.
    if (!queued_.empty()) {
        std::string picture(queued_.front().begin(), queued_.front().end());
        queued_.pop_front();
        return picture;
    }
    if (frames_.empty())
        return std::string();
    const std::vector<std::uint8_t>& frame = frames_[nextFrame_++ % frames_.size()];
    return std::string(frame.begin(), frame.end());
}

void dvrTestHttpServer::serve(int connection) {
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos) {
        if (request.size() > largestRequest)
            return;
        pollfd watched[2] = {{connection, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // Each wait for more request bytes lasts at most 5 seconds, and the wake pipe cuts it
        // short.
        if (::poll(watched, 2, 5000) <= 0 || watched[1].revents != 0)
            return;
        char block[2048];
        ssize_t got = ::recv(connection, block, sizeof block, 0);
        if (got <= 0)
            return;
        request.append(block, static_cast<std::size_t>(got));
    }
    Request logged;
    logged.line = request.substr(0, request.find("\r\n"));
    // Lowercasing keeps the length of the text, so a position found in the lowercased copy also
    // indexes the original request. This lets the header name match in any case while the value
    // keeps its own case.
    std::string lower = lowerCase(request);
    std::size_t header = lower.find("\r\nauthorization:");
    if (header != std::string::npos) {
        std::size_t start = request.find_first_not_of(' ', header + std::strlen("\r\nauthorization:"));
        logged.authorization = request.substr(start, request.find("\r\n", start) - start);
    }
    // The target is the text between the first two spaces: "GET /a.jpg HTTP/1.1" gives "/a.jpg".
    std::string target;
    {
        std::size_t first = logged.line.find(' ');
        std::size_t second = logged.line.find(' ', first + 1);
        if (first != std::string::npos && second != std::string::npos)
            target = logged.line.substr(first + 1, second - first - 1);
    }
    Mode mode;
    std::chrono::milliseconds slowDelay;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The request is logged before the mode acts on it, so waitForRequests also counts
        // requests that get no answer. The mode and delay are copied under the lock for this one
        // connection.
        requests_.push_back(logged);
        mode = mode_;
        slowDelay = slowDelay_;
    }
    changed_.notify_all();

    switch (mode) {
    case Mode::stall:
        {
            std::lock_guard<std::mutex> guard(lock_);
            stalling_ = true;
        }
        changed_.notify_all();
        waitWhile(std::chrono::minutes(2), true);
        {
            std::lock_guard<std::mutex> guard(lock_);
            stalling_ = false;
        }
        return;
    case Mode::slow:
        // After the delay, the request gets the normal picture answer below.
        if (!waitWhile(slowDelay, false))
            return;
        break;
    case Mode::emptyBody:
        sendAll(connection, answer("200 OK", "image/jpeg", ""));
        return;
    case Mode::notFoundPage:
        sendAll(connection, answer("404 Not Found", "text/html",
                                   "<html><head><title>404 Not Found</title></head><body>No such picture</body></html>"));
        return;
    case Mode::truncatedJpeg: {
        std::string picture = body(target);
        // Content-Length matches the shortened body, so the HTTP response is complete while the
        // picture itself is cut in half.
        sendAll(connection, answer("200 OK", "image/jpeg", picture.substr(0, picture.size() / 2)));
        return;
    }
    case Mode::redirect:
        // Every target except "/moved.jpg" gets a 302 to it, and a request for "/moved.jpg" is
        // answered normally below.
        if (target != "/moved.jpg") {
            sendAll(connection, answer("302 Found", "text/html", "moved", "Location: /moved.jpg\r\n"));
            return;
        }
        break;
    case Mode::hugeBody: {
        // No length announced: only the client's own cap can end this.
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\n\r\n\xFF\xD8";
        if (!sendAll(connection, head))
            return;
        std::string block(65536, '\x55');
        // Sends 144 blocks of 64 KiB, 9 MiB in all, after the two leading bytes. A failed send
        // ends the answer early.
        for (std::size_t sent = 0; sent < hugeBodySize; sent += block.size())
            if (!sendAll(connection, block))
                return;
        return;
    }
    case Mode::pictures:
        break;
    }
    std::string picture = body(target);
    // A 404 answers when no picture, queued picture or frame is available.
    if (picture.empty())
        sendAll(connection, answer("404 Not Found", "text/html", "<html><body>none</body></html>"));
    else
        sendAll(connection, answer("200 OK", "image/jpeg", picture));
}
