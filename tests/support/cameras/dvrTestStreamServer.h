#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/cameras/dvrTestMpeg4Stream.h"

// An HTTP server on 127.0.0.1 (port 0) that plays a network camera with an MPEG-4 stream. The
// stream path ("/mpeg4" unless changed, any query) answers 200 and sends the frames, looped from
// the first, at the frame rate, in irregular chunks (1, 7, 2048 and 5000 bytes in turn, a short
// pause after the small ones); or, after relay(), whatever a command (a live ffmpeg encode) writes
// to its standard output. Every other path is a CGI command: 200 with a short body, or as the CGI
// mode says. Each connection has its own thread, so commands are answered while streams run.
// Every request line is logged with its Authorization header.
class dvrTestStreamServer {
public:
    enum class CgiMode {
        ok,      // 200 with a short body
        endless, // 200 and a body that never ends
        stall,   // nothing, until the mode changes or the server stops
    };

    struct Request {
        std::string line;          // "GET /path HTTP/1.1"
        std::string authorization; // the header's value, empty without one
    };

    // frames start with a key frame; they are played in a loop.
    explicit dvrTestStreamServer(std::vector<dvrTestMpeg4Frame> frames, int framesPerSecond = 10);
    ~dvrTestStreamServer();
    dvrTestStreamServer(const dvrTestStreamServer&) = delete;
    dvrTestStreamServer& operator=(const dvrTestStreamServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void setStreamPath(const std::string& path);
    void setChunks(std::vector<std::size_t> chunks);
    // False: the stream path answers 503 and open streams end.
    void setStreamAvailable(bool available);
    // Ends the streams that are open now; later requests are served again.
    void dropStreams();
    void setCgiMode(CgiMode mode);
    // Answers every request without a Digest Authorization header with 401 and a Digest challenge.
    void setDigestRequired(bool required);

    // Runs the shell command and serves its standard output on the stream path from now on; each
    // stream begins with the bytes that come after it connected. False when it cannot start.
    bool relay(const std::string& command);

    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    // Waits until at least count requests arrived; false after 20 s.
    bool waitForRequests(std::size_t count) const;
    // Streams open now, and stream bytes sent since construction.
    int openStreams() const { return openStreams_; }
    std::uint64_t streamBytes() const { return streamBytes_; }

private:
    struct Connection {
        int socket = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void acceptLoop();
    void serve(Connection& connection);
    void serveStream(int socket);
    bool sendFrames(int socket, std::uint64_t generation);
    bool sendRelayed(int socket, std::uint64_t generation);
    bool sendChunked(int socket, const std::uint8_t* data, std::size_t size, std::size_t& chunk);
    void serveCgi(int socket);
    void readRelay(int output);
    void reapConnections(bool all);
    bool streamGoesOn(std::uint64_t generation) const;

    std::vector<dvrTestMpeg4Frame> frames_;
    const std::chrono::microseconds period_;
    int listener_ = -1;
    int port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread acceptThread_;
    std::list<Connection> connections_; // accept thread only

    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::string streamPath_ = "/mpeg4";
    std::vector<std::size_t> chunks_{1, 7, 2048, 5000};
    bool streamAvailable_ = true;
    std::uint64_t streamGeneration_ = 0; // dropStreams ends the streams of older generations
    CgiMode cgiMode_ = CgiMode::ok;
    bool digestRequired_ = false;
    std::vector<Request> requests_;

    // The relay: the command's output, kept as a window of the newest bytes.
    bool relaying_ = false;
    int relayPid_ = -1;
    std::thread relayThread_;
    std::vector<std::uint8_t> relayed_;
    std::uint64_t relayedStart_ = 0; // stream offset of relayed_[0]
    bool relayEnded_ = false;

    std::atomic<int> openStreams_{0};
    std::atomic<std::uint64_t> streamBytes_{0};
};
