/*
 * Plays a network camera over HTTP for tests. An accept thread polls the listening socket and a
 * wake pipe, starts one thread per connection and joins finished ones. Each connection thread
 * reads the request head, logs it, then answers with a Digest challenge, the stream or a CGI
 * reply. Streams send the looped frames on a fixed schedule, or the bytes a relayed command
 * writes, which a relay thread gathers into a sliding window. Settings, the request log and the
 * window share lock_, and changed_ wakes every waiter on any change.
 */
#include "tests/support/cameras/dvrTestStreamServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/support/core/dvrFreePort.h"

namespace {

// A request head longer than this makes readHead give up and return empty.
constexpr std::size_t largestRequest = 16384;
// The relay keeps at most this many of the newest bytes (8 MiB); a stream that falls further
// behind skips ahead.
constexpr std::size_t relayWindow = 8u * 1024u * 1024u;
constexpr std::size_t smallChunk = 64; // chunks up to this size are followed by a pause

// Loops until every byte is written; false on an error or a zero-byte send. MSG_NOSIGNAL turns a
// send to a closed peer into an error instead of SIGPIPE, which would end the test process.
bool sendAll(int socket, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t written = ::send(socket, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (written <= 0)
            return false;
        sent += static_cast<std::size_t>(written);
    }
    return true;
}

bool sendText(int socket, const std::string& text) {
    return sendAll(socket, text.data(), text.size());
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127. The length stays the
// same, so an offset found in the lowered text holds in the original.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The request head, up to the blank line; empty when the peer closes or sends too much.
std::string readHead(int socket) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos) {
        pollfd waiting{socket, POLLIN, 0};
        // Each wait for more bytes is bounded by 10 s, so a silent client frees its thread.
        if (::poll(&waiting, 1, 10000) <= 0)
            return std::string();
        ssize_t received = ::recv(socket, buffer, sizeof buffer, 0);
        // Bytes already held and the new ones are counted together, so a head is refused as soon
        // as it would pass largestRequest.
        if (received <= 0 || head.size() + static_cast<std::size_t>(received) > largestRequest)
            return std::string();
        head.append(buffer, static_cast<std::size_t>(received));
    }
    return head;
}

} // namespace

// period_ is the frame interval in microseconds: 10 frames per second gives 100,000. Zero or
// negative rates count as 1, so 1 s.
dvrTestStreamServer::dvrTestStreamServer(std::vector<dvrTestMpeg4Frame> frames, int framesPerSecond)
    : frames_(std::move(frames)), period_(1000000 / std::max(1, framesPerSecond)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int pipeEnds[2];
    if (listener_ < 0 || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("stream server: no socket");
    wakeRead_ = pipeEnds[0];
    wakeWrite_ = pipeEnds[1];
    port_ = dvrListenOnLoopback(listener_, 64);
    if (port_ == 0)
        throw std::runtime_error("stream server: cannot listen");
    // The accept thread starts last, once the socket listens and the wake pipe exists.
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

dvrTestStreamServer::~dvrTestStreamServer() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wakeWrite_, &wake, 1);
    acceptThread_.join();
    // The command is stopped before the relay thread is joined, because that thread blocks reading
    // the command's output.
    if (relayPid_ > 0) {
        ::kill(relayPid_, SIGTERM);
        ::waitpid(relayPid_, nullptr, 0);
    }
    if (relayThread_.joinable())
        relayThread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void dvrTestStreamServer::setStreamPath(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock_);
    streamPath_ = path;
}

void dvrTestStreamServer::setChunks(std::vector<std::size_t> chunks) {
    std::lock_guard<std::mutex> guard(lock_);
    // An empty list is ignored, which keeps the modulo in sendChunked from dividing by zero.
    if (!chunks.empty())
        chunks_ = std::move(chunks);
}

void dvrTestStreamServer::setStreamAvailable(bool available) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        streamAvailable_ = available;
        // Bumping the generation also ends streams already open, since streamGoesOn compares it.
        if (!available)
            ++streamGeneration_;
    }
    changed_.notify_all();
}

void dvrTestStreamServer::dropStreams() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Open streams hold the generation they started with, so streamGoesOn fails for them after
        // this increment; new streams take the new value.
        ++streamGeneration_;
    }
    changed_.notify_all();
}

void dvrTestStreamServer::setCgiMode(CgiMode mode) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        cgiMode_ = mode;
    }
    changed_.notify_all();
}

void dvrTestStreamServer::setDigestRequired(bool required) {
    std::lock_guard<std::mutex> guard(lock_);
    digestRequired_ = required;
}

std::vector<dvrTestStreamServer::Request> dvrTestStreamServer::requests() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_;
}

std::size_t dvrTestStreamServer::requestCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requests_.size();
}

bool dvrTestStreamServer::waitForRequests(std::size_t count) const {
    std::unique_lock<std::mutex> guard(lock_);
    // The notify in serve after each logged request wakes this wait. Requests are never removed,
    // so the count only grows.
    return changed_.wait_for(guard, std::chrono::seconds(20), [&] { return requests_.size() >= count; });
}

// Called with lock_ held, as every caller does. A stream ends on stop, on unavailability, or when
// its generation is outdated.
bool dvrTestStreamServer::streamGoesOn(std::uint64_t generation) const {
    return !stopping_ && streamAvailable_ && generation == streamGeneration_;
}

void dvrTestStreamServer::acceptLoop() {
    while (true) {
        pollfd waiting[2] = {{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        ::poll(waiting, 2, 200);
        reapConnections(false);
        // Any event on the wake pipe, which only the destructor writes, ends the loop.
        if (waiting[1].revents != 0)
            break;
        if ((waiting[0].revents & POLLIN) == 0)
            continue;
        int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        int on = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // connections_ is a list, so the reference the new thread holds stays valid while other
        // elements are added and erased.
        Connection& connection = connections_.emplace_back();
        connection.socket = socket;
        connection.thread = std::thread([this, &connection] { serve(connection); });
    }
    // A thread blocked in a send to a peer that no longer reads ends once its socket is shut.
    for (Connection& connection : connections_)
        ::shutdown(connection.socket, SHUT_RDWR);
    // Joins every thread, done or not. stopping_ is already set, so stalled CGI and stream waits
    // have ended too.
    reapConnections(true);
}

// Joins the threads whose serve has set done, or every thread when all is true, and closes their
// sockets. Closing only after the join keeps a descriptor number from being reused while its
// thread still uses it.
void dvrTestStreamServer::reapConnections(bool all) {
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (!all && !it->done) {
            ++it;
            continue;
        }
        it->thread.join();
        ::close(it->socket);
        it = connections_.erase(it);
    }
}

void dvrTestStreamServer::serve(Connection& connection) {
    int socket = connection.socket;
    // An empty head, from a timeout, a close or an oversized request, is neither logged nor
    // answered.
    std::string head = readHead(socket);
    if (!head.empty()) {
        Request request;
        request.line = head.substr(0, head.find("\r\n"));
        // The header name is matched without regard to case. The 16 skipped characters are CRLF
        // plus "authorization:", and leading spaces are skipped before the value.
        std::size_t at = lowerCase(head).find("\r\nauthorization:");
        if (at != std::string::npos) {
            std::size_t start = head.find_first_not_of(' ', at + 16);
            request.authorization = head.substr(start, head.find("\r\n", start) - start);
        }
        // For "GET /mpeg4?x=1 HTTP/1.1" the target is "/mpeg4?x=1" and the path "/mpeg4", so any
        // query still reaches the stream.
        std::string target = request.line.substr(request.line.find(' ') + 1);
        target = target.substr(0, target.find(' '));
        std::string path = target.substr(0, target.find('?'));
        bool digestMissing = false;
        bool stream = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            requests_.push_back(request);
            // Only a value that starts with "Digest " passes; Basic or no header gets the
            // challenge.
            digestMissing = digestRequired_ && request.authorization.rfind("Digest ", 0) != 0;
            stream = path == streamPath_;
        }
        // Wakes waitForRequests.
        changed_.notify_all();
        if (digestMissing)
            sendText(socket, "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"camera\", "
                             "nonce=\"4f2c8a1b9d\", qop=\"auth\", algorithm=MD5\r\nContent-Length: 0\r\n"
                             "Connection: close\r\n\r\n");
        else if (stream)
            serveStream(socket);
        else
            serveCgi(socket);
    }
    ::shutdown(socket, SHUT_RDWR);
    // Set last, after the socket is shut, so reapConnections joins only a thread that is about to
    // return.
    connection.done = true;
}

void dvrTestStreamServer::serveCgi(int socket) {
    std::unique_lock<std::mutex> guard(lock_);
    // A stall sends nothing and returns once the mode changes or the server stops; serve then
    // shuts the socket.
    if (cgiMode_ == CgiMode::stall) {
        changed_.wait(guard, [this] { return stopping_ || cgiMode_ != CgiMode::stall; });
        return;
    }
    CgiMode mode = cgiMode_;
    guard.unlock();
    if (mode == CgiMode::ok) {
        sendText(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\nConnection: "
                         "close\r\n\r\nOK\n");
        return;
    }
    // There is no Content-Length. The body is 4 KiB blocks of 'x' until the server stops or the
    // client goes away.
    if (!sendText(socket, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\n"))
        return;
    std::vector<char> block(4096, 'x');
    while (true) {
        {
            std::lock_guard<std::mutex> stopGuard(lock_);
            if (stopping_)
                return;
        }
        if (!sendAll(socket, block.data(), block.size()))
            return;
    }
}

void dvrTestStreamServer::serveStream(int socket) {
    std::uint64_t generation = 0;
    bool relaying = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!streamAvailable_) {
            sendText(socket,
                     "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        // The generation and the relay choice are taken once. A later dropStreams or
        // setStreamAvailable(false) ends this stream, and a later relay() does not switch it.
        generation = streamGeneration_;
        relaying = relaying_;
    }
    // HTTP/1.0 without Content-Length, so the body runs until the connection closes.
    if (!sendText(socket,
                  "HTTP/1.0 200 OK\r\nContent-Type: video/mp4v-es\r\nCache-Control: no-cache\r\n\r\n"))
        return;
    // openStreams_ counts only streams past their header.
    ++openStreams_;
    if (relaying)
        sendRelayed(socket, generation);
    else
        sendFrames(socket, generation);
    --openStreams_;
}

bool dvrTestStreamServer::sendChunked(int socket, const std::uint8_t* data, std::size_t size,
                                      std::size_t& chunk) {
    std::vector<std::size_t> chunks;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A copy of the chunk sizes, so setChunks can change them while a send is running.
        chunks = chunks_;
    }
    while (size > 0) {
        // chunk carries over between calls, so the pattern continues across frames. Example with
        // {1, 7, 2048, 5000} and a 3000-byte frame from chunk 0: pieces 1, 7, 2048 and then 944.
        // The next frame starts again at 1, since 4 % 4 = 0.
        std::size_t piece = std::min(size, chunks[chunk++ % chunks.size()]);
        if (!sendAll(socket, data, piece))
            return false;
        streamBytes_ += piece;
        data += piece;
        size -= piece;
        // Only the small pieces (1 and 7 by default) are followed by the 300 µs pause.
        if (piece <= smallChunk)
            std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

// True when the server ended the stream, false when a send failed or there are no frames.
bool dvrTestStreamServer::sendFrames(int socket, std::uint64_t generation) {
    if (frames_.empty())
        return false;
    // due starts now, so the first frame goes out at once.
    auto due = std::chrono::steady_clock::now();
    std::size_t chunk = 0;
    for (std::size_t index = 0;; index = (index + 1) % frames_.size()) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            // wait_until returns the predicate's value, so a stop, drop or unavailability during
            // the wait ends the stream at once; otherwise it returns at due.
            if (changed_.wait_until(guard, due, [&] { return !streamGoesOn(generation); }))
                return true;
        }
        const dvrTestMpeg4Frame& frame = frames_[index];
        if (!sendChunked(socket, frame.bytes.data(), frame.bytes.size(), chunk))
            return false;
        // Adding to the previous due time keeps the rate fixed: a late send shortens the next wait
        // instead of shifting all later frames.
        due += period_;
    }
}

bool dvrTestStreamServer::sendRelayed(int socket, std::uint64_t generation) {
    std::uint64_t offset = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The stream starts at the current end of the window, so it gets only bytes relayed after
        // it connected.
        offset = relayedStart_ + relayed_.size();
    }
    std::size_t chunk = 0;
    std::vector<std::uint8_t> pending;
    while (true) {
        {
            std::unique_lock<std::mutex> guard(lock_);
            changed_.wait(guard, [&] {
                return !streamGoesOn(generation) || relayEnded_ || relayedStart_ + relayed_.size() > offset;
            });
            if (!streamGoesOn(generation))
                return true;
            // Woken with no new bytes while the stream goes on means the command's output ended.
            if (relayedStart_ + relayed_.size() <= offset)
                return true; // the command ended: so does the stream
            // If the window has slid past offset, the bytes in between are gone and the stream
            // resumes at the oldest kept byte. Example: offset 100 and relayedStart_ 300 make
            // offset 300.
            offset = std::max(offset, relayedStart_);
            // The bytes are copied under the lock and sent without it, so the relay thread keeps
            // reading during a slow send.
            pending.assign(relayed_.begin() + static_cast<std::ptrdiff_t>(offset - relayedStart_),
                           relayed_.end());
            offset = relayedStart_ + relayed_.size();
        }
        if (!sendChunked(socket, pending.data(), pending.size(), chunk))
            return false;
    }
}

// A pipe carries the command's standard output to readRelay; false when the pipe or the fork
// fails.
bool dvrTestStreamServer::relay(const std::string& command) {
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return false;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(output[0]);
        ::close(output[1]);
        return false;
    }
    if (pid == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        int quiet = ::open("/dev/null", O_RDWR);
        ::dup2(quiet, STDERR_FILENO);
        ::dup2(quiet, STDIN_FILENO);
        // exec makes the shell replace itself with the command, so the pid that relayPid_ holds is
        // the command's own.
        std::string shell = "exec " + command;
        ::execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(output[1]);
    {
        std::lock_guard<std::mutex> guard(lock_);
        relaying_ = true;
        relayPid_ = pid;
    }
    // The read end passes to the relay thread, which closes it.
    relayThread_ = std::thread([this, input = output[0]] { readRelay(input); });
    return true;
}

void dvrTestStreamServer::readRelay(int input) {
    std::vector<std::uint8_t> buffer(65536);
    while (true) {
        ssize_t received = ::read(input, buffer.data(), buffer.size());
        if (received <= 0)
            break;
        {
            std::lock_guard<std::mutex> guard(lock_);
            relayed_.insert(relayed_.end(), buffer.begin(), buffer.begin() + received);
            // Trims to the newest relayWindow bytes and advances relayedStart_ by the count
            // dropped. Example: with 8,388,608 kept and 65,536 more read, 65,536 are dropped and
            // relayedStart_ grows by 65,536.
            if (relayed_.size() > relayWindow) {
                std::size_t drop = relayed_.size() - relayWindow;
                relayed_.erase(relayed_.begin(), relayed_.begin() + static_cast<std::ptrdiff_t>(drop));
                relayedStart_ += drop;
            }
        }
        changed_.notify_all();
    }
    ::close(input);
    {
        std::lock_guard<std::mutex> guard(lock_);
        // relayEnded_ ends every stream that has sent all the relayed bytes; the others first send
        // what is left.
        relayEnded_ = true;
    }
    changed_.notify_all();
}
