#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/dvrBoard.h"
#include "net/remote/dvrClientThread.h"
#include "net/remote/dvrRemoteReplyParser.h"

class dvrCameraContainer;
class dvrCamera_client;
class dvrNetwork;
class dvrResponseHandler;
class dvrView_remote;

// Another recorder's cameras as cameras of this one. The board logs in to the other recorder's
// remote-access server over a command connection (requests and their responses) and a real-time
// connection (dome commands), lists the remote cameras and keeps one proxy camera
// ("<board>_<index>", dvrCamera_client) per listed camera.
//
// Connecting (name lookup and connect, up to the connection time-out) and disconnecting (which
// waits up to a second for the server to close, then joins the readers) run on the board's own
// worker thread; the core refresh only starts that work and reaps it. A camera listing is read
// on the reader thread and applied to the proxies by the next refresh, which is the thread that
// adds and removes cameras.
class dvrBoard_client : public dvrBoard, private dvrClientThread::Listener {
public:
    static constexpr int cameraType = 50;
    // Refreshes of silence per second of "timeout".
    static constexpr int refreshesPerSecond = 40;
    // The login line on the real-time connection carries this id, which is never in the table.
    static constexpr int realtimeLoginId = 999;
    static constexpr const char* defaultLogin = "rirov";

    // Proxies are added to and removed from the core's cameras, on the refresh thread.
    explicit dvrBoard_client(dvrCameraContainer& cameras);
    ~dvrBoard_client() override;

    bool isRemote() const override { return true; }
    std::string getTypeName() const override { return "client"; }
    int getCameraType(int) const override { return cameraType; }
    // One past the highest index of the last listing.
    int getInputCount() const override { return inputCount_; }
    // Proxies take their pictures from responses; nothing is copied here.
    bool grabFrame(int, const dvrFrameBuffer&) override { return false; }
    // Keep-alive, reaping of connect and disconnect work, the listing and the proxies' status.
    void update() override;
    int applySet(const dvrCommand& command) override;

    // Start connecting or disconnecting on the board's worker thread; return at once.
    void connectServer();
    void disconnectServer();

    // The id of the request, or 0 when it could not be sent.
    int sendRequest(std::shared_ptr<dvrResponseHandler> handler, std::string_view text, int period);
    // Whether the id was registered; the server is told to drop it.
    bool deleteRequest(int id);
    // "\r\n<text>\r\n" on the command connection.
    bool sendCommand(std::string_view text);
    // For the real-time connection's slot; only while logged in.
    bool postRealtimeCommand(std::string_view text);

    bool isLoggedIn() const { return loggedIn_; }
    bool isConnecting() const { return connecting_; }
    bool hasCameraList() const { return cameraListReceived_; }
    // Connect or disconnect work started and not yet reaped.
    bool isBusy() const;
    std::size_t requestCount() const;

    // The remote view playing this board's recordings registers itself for its life; proxies in
    // playback mode take its position as their frames' time.
    void setRemoteView(dvrView_remote* view);
    // The remote view's position in milliseconds since 1970; none without a remote view.
    std::optional<std::int64_t> playbackMilliseconds() const;
    // The proxy of a remote camera index, or null. On the thread that adds and removes cameras.
    dvrCamera_client* proxyAt(int input) const;

    // Handler entry points, on the command connection's reader thread.
    void versionReceived(std::string_view payload);
    void loginAnswered(std::string_view payload);
    void pingAnswered(std::string_view payload);
    void cameraListReceived(std::string_view payload);

private:
    enum class Work { none, connect, disconnect, reconnect, lost };
    struct Request {
        std::shared_ptr<dvrResponseHandler> handler;
        std::string text;
        int period = 0;
    };

    dvrClientThread::Listener& listener() { return *this; }
    void lineReceived() override;
    void responseReceived(int id, std::string_view payload) override;
    void readerEnded(dvrClientThread& thread, bool protocolError) override;

    void ask(Work work);
    void startWork();
    void runWork(Work work);
    bool openCommandConnection();
    void closeConnections(bool waitForServer);
    void applyListing(const dvrRemoteReplyParser::Listing& listing);
    void setProxyStatus(int status);
    void deleteProxies();
    void resetCountdown();
    std::string loginLine();
    void showConnected(bool connected);
    std::vector<dvrCamera_client*> proxies() const;

    dvrCameraContainer& cameras_;

    std::shared_ptr<dvrResponseHandler> versionHandler_;
    std::shared_ptr<dvrResponseHandler> loginHandler_;
    std::shared_ptr<dvrResponseHandler> pingHandler_;
    std::shared_ptr<dvrResponseHandler> listHandler_;

    // The connections and their readers; the readers are made and joined by the worker only,
    // except the real-time one, which the login answer opens on the command reader.
    mutable std::mutex connectionLock_;
    std::shared_ptr<dvrNetwork> command_;
    std::shared_ptr<dvrNetwork> realtime_;
    std::unique_ptr<dvrClientThread> commandReader_;
    std::unique_ptr<dvrClientThread> realtimeReader_;

    mutable std::mutex requestLock_;
    std::map<int, Request> requests_;
    int nextId_ = 1;

    mutable std::mutex workLock_;
    Work asked_ = Work::none;
    std::thread worker_;
    std::atomic<bool> workDone_{true};
    // Under workLock_: the board is being destroyed; no work starts any more.
    bool closing_ = false;

    std::atomic<bool> loggedIn_{false};
    std::atomic<bool> connecting_{false};
    std::atomic<bool> pingOutstanding_{false};
    std::atomic<bool> reconnecting_{false};
    std::atomic<bool> cameraListReceived_{false};
    std::atomic<bool> connectionLost_{false};
    std::atomic<int> countdown_{0};
    std::atomic<int> inputCount_{0};
    // Status the proxies take at the next refresh; 0 when nothing changed.
    std::atomic<int> proxyStatus_{0};
    std::atomic<bool> deleteProxies_{false};

    mutable std::mutex remoteViewLock_;
    dvrView_remote* remoteView_ = nullptr;

    std::mutex listingLock_;
    std::optional<dvrRemoteReplyParser::Listing> pendingListing_;
};
