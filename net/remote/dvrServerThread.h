#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/users/dvrUserList.h"
#include "net/remote/dvrRemoteCameraListing.h"
#include "net/remote/dvrServerEncoder.h"
#include "net/remote/dvrView_server.h"

class dvrNetwork;
class dvrRemoteServerContext;

// One remote-access connection on its own thread: reads command lines, runs requests once or
// periodically and writes framed responses. Until a login succeeds only the version, ping, login
// and goodbye are served. The thread waits on its socket until the next request is due.
class dvrServerThread {
public:
    using Clock = std::chrono::steady_clock;
    // Failed logins on one connection before it is closed.
    static constexpr int maximumLoginFailures = 5;
    static constexpr std::size_t maximumRequests = 256;
    static constexpr int shortestPeriodMilliseconds = 10;
    // Playback speeds a viewer may ask for, both ways.
    static constexpr int fastestSpeed = 64;

    // Starts serving at once.
    dvrServerThread(std::unique_ptr<dvrNetwork> connection, dvrRemoteServerContext& context);
    // Closes the connection and waits for the thread.
    ~dvrServerThread();
    dvrServerThread(const dvrServerThread&) = delete;
    dvrServerThread& operator=(const dvrServerThread&) = delete;

    // Asks the thread to end and wakes it; the destructor waits for it.
    void stop();
    bool isFinished() const { return finished_.load(); }

private:
    struct Request {
        int id = 0;
        std::string text;
        std::chrono::milliseconds period{0};
        Clock::time_point due;
    };
    enum class Outcome { keep, remove };
    // The live video of one camera index as this connection receives it.
    struct LiveStream {
        dvrRemoteCameraListing::Entry camera;
        std::shared_ptr<dvrServerEncoder> encoder;
        dvrServerEncoder::Viewer viewer;
    };
    // The played-back video of one camera index; its encoder is this connection's alone.
    struct RecordingStream {
        dvrRemoteCameraListing::Entry camera;
        std::unique_ptr<dvrServerEncoder> encoder;
        dvrServerEncoder::Viewer viewer;
    };

    void run();
    // False when the connection must close.
    bool handleLine(std::string_view line);
    // Hands a console line to the interpreter's queue when the user may run it; logs a refusal.
    void queueConsoleLine(std::string_view text);
    // "seekto", "setspeed", "clearbuffer", "selectcameras": need the recordings right.
    void handlePlaybackLine(const std::vector<std::string_view>& words);
    // The playback view, made on first use; false when there are no recordings to play.
    bool ensureView();
    // Moves the view to a wanted position once its time index is there.
    void followPendingSeek();
    // The "getdaylist" payload of the view.
    std::string dayList(std::optional<int> month, std::optional<int> year);
    // Sends one response per stretch of seconds the view loaded since the last call.
    void sendRangesLoaded(int id);
    bool handleRequestLine(const std::vector<std::string_view>& words);
    Outcome runRequest(int id, const std::string& text);
    void runDueRequests();
    // Removes the requests with the id and the live streams no request needs any more.
    void removeRequests(int id);
    // The next live frame payload of a listed camera; empty when there is none or the user may
    // not see the camera.
    std::string liveFrame(int index);
    // The same for the frame the playback view shows.
    std::string recordedFrame(int index);
    // A listed camera as recordings name it; nothing when it is gone or the user may not see it.
    std::optional<dvrCameraPair> visibleCamera(int index);
    std::string login(const std::vector<std::string_view>& words);
    bool sendResponse(int id, std::string_view payload);
    // How long the loop may wait for a line before something is due.
    std::chrono::milliseconds timeToWait() const;

    dvrRemoteServerContext& context_;
    std::unique_ptr<dvrNetwork> connection_;
    std::string peer_;
    dvrUserList::UserPointer user_;
    int loginFailures_ = 0;
    int keyFrameRate_ = 25;
    int quality_ = 50;
    Clock::time_point loginDeadline_;
    std::vector<Request> requests_;
    std::vector<dvrRemoteCameraListing::Entry> cameras_;
    std::map<int, LiveStream> liveStreams_;
    std::map<int, RecordingStream> recordingStreams_;
    std::unique_ptr<dvrView_server> view_;
    bool viewRefused_ = false;
    // A seek that came before the view's time index was loaded.
    std::optional<dvrView::Position> pendingSeek_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
