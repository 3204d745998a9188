#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class dvrNetwork;

// Reads the responses of one connection to a remote recorder on its own thread. In dispatch
// mode each response goes to the listener; in discard mode it is read and dropped. The thread
// also sends the pending real-time command of its connection: one slot, where a newer command
// replaces one not yet sent, and a command equal to the last one sent is not sent again.
//
// The reader ends when the peer closes, the connection fails, or a response line cannot be
// trusted (an announced length that is no number, negative or above the largest payload): the
// stream position is lost then, so nothing after it can be read.
class dvrClientThread {
public:
    enum class Mode { dispatch, discard };
    // The name of a dispatching reader thread, which decodes the proxies' frames.
    static constexpr const char* threadName = "client-reader";

    class Listener {
    public:
        virtual ~Listener() = default;
        // Any line arrived: the connection is alive.
        virtual void lineReceived() = 0;
        // Dispatch mode: a whole response.
        virtual void responseReceived(int id, std::string_view payload) = 0;
        // The reader ended on its own (not by stop); protocolError when the stream was broken.
        virtual void readerEnded(dvrClientThread& thread, bool protocolError) = 0;
    };

    // Starts reading at once.
    dvrClientThread(std::shared_ptr<dvrNetwork> connection, Mode mode, Listener& listener);
    // Stops and joins.
    ~dvrClientThread();
    dvrClientThread(const dvrClientThread&) = delete;
    dvrClientThread& operator=(const dvrClientThread&) = delete;

    // Waits at most the time for the reader to end on its own (the peer closing); true when it did.
    bool waitForEnd(int milliseconds);
    // Closes the connection, which wakes the reader, and joins it. Never from the reader itself.
    void stop();
    bool hasEnded() const { return ended_; }

    // The text is sent whole, as given, by the reader thread within about 10 ms.
    void postRealtime(std::string text);
    dvrNetwork& connection() { return *connection_; }

private:
    void run();
    void sendPending();

    std::shared_ptr<dvrNetwork> connection_;
    const Mode mode_;
    Listener& listener_;
    std::atomic<bool> stopping_{false};

    std::mutex endLock_;
    std::condition_variable endWake_;
    bool ended_ = false;

    std::mutex pendingLock_;
    std::string pending_;
    std::string lastSent_;

    std::thread thread_;
};
