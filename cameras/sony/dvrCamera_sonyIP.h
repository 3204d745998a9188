#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "cameras/sony/dvrSonyCommandQueue.h"
#include "cameras/sony/dvrSonyConnection.h"
#include "cameras/stream/dvrCamera_mpeg4.h"

class dvrSonyControlThread;
class dvrSonyStreamThread;

// A Sony network camera: its MPEG-4 stream is read over HTTP and stored as it comes (streaming
// mode), its picture settings and PTZ (VISCA over HTTP) are sent as CGI commands by a control
// thread. start() returns at once: connecting happens on the camera's own threads, and stop()
// ends them within a second whatever the network does. Rights are checked where a dome line
// enters (windows, the remote server), not here.
class dvrCamera_sonyIP : public dvrCamera_mpeg4 {
public:
    static constexpr int cameraType = 13;
    static constexpr int defaultPort = 80;

    explicit dvrCamera_sonyIP(dvrBoard* board);
    ~dvrCamera_sonyIP() override;

    int start() override;
    int stop() override;
    int getMaxFramerate() const override { return 30; }
    // Stores the camera's own rate for the request (see dvrSonyCommands::cameraFrameRate).
    int setFramerate(int framesPerSecond) override;
    bool domeCommand(const dvrCommand& command) override;
    int applySet(const dvrCommand& command) override;

    // The base URL for the settings as they are now: "http://host[:port]", no credentials.
    std::string baseUrl() const;
    const dvrSonyCommandQueue& commandQueue() const { return queue_; }

protected:
    // The camera steers its dome itself.
    bool rebuildDome() override { return true; }

private:
    // Queued only while the camera is started: nobody would send it otherwise.
    void queue(const std::string& command, const std::string& key = std::string());
    void react(const std::string& key, int value);
    bool refuse(const dvrCommand& command, const char* reason);
    dvrSonyConnection connection() const;
    void stopThreads();

    dvrSonyCommandQueue queue_;
    // start and stop come from the GUI thread and from the core's refresh.
    std::recursive_mutex runLock_;
    std::unique_ptr<dvrSonyControlThread> control_;
    std::unique_ptr<dvrSonyStreamThread> stream_;
};
