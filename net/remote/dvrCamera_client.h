#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cameras/dvrCamera.h"
#include "net/remote/dvrRemoteReplyParser.h"

class dvrBoard_client;
class dvrCodec;
class dvrImage;
class dvrResponseHandler_camera;

// A camera of another recorder, shown here through a client board. Its pictures arrive as
// responses to a periodic video request, which runs while anything consumes the video (camera
// windows, snapshot requests); each consumer turns it on and off for itself.
//
// Frames are decoded on the reader thread into the camera's own decoding image, outside the
// camera locks; the image lock is taken only to hand the picture over and copy its motion cells.
// Pictures are planar 4:2:0, the layout the remote recorder's MPEG-4 frames decode to, so the
// decoder only copies their planes and the hand-over exchanges buffers.
class dvrCamera_client : public dvrCamera {
public:
    static constexpr int cameraType = 50;
    static constexpr int videoPeriodMilliseconds = 40;

    explicit dvrCamera_client(dvrBoard* board);
    ~dvrCamera_client() override;

    // Applies a listing entry: the setting lines whose key this camera declares (never "client",
    // "original" or settings that are never saved), group 0, the remote name as "original", the
    // listed size; then runs init and asks for video again when something consumes it. The
    // number of setting lines that were not applied.
    int takeListing(const dvrRemoteReplyParser::ListedCamera& entry);

    // A snapshot picture of this camera was asked for (any thread): the video runs on until
    // snapshotHold has passed without another one, so a headless recorder can show the camera.
    static constexpr std::chrono::milliseconds snapshotHold{10000};
    void pictureWanted();
    // From the board's refresh: takes or gives up the snapshot's share of the video.
    void keepSnapshotVideo(std::chrono::steady_clock::time_point now);

    // One consumer more or less; the video request runs while there is any.
    void requestVideo(bool on);
    int videoConsumers() const { return consumers_; }
    int videoRequestId() const;
    void setPlaybackMode(bool on) override;

    // A response to the video request (reader thread, no camera lock held).
    void frameReceived(std::string_view payload);

    // Waits for a decoded frame; grab then takes it, once. The board's picture is never copied.
    bool waitForFrame(int timeoutMilliseconds) override;
    bool grab() override;
    int detectMotion() override { return lastMotion_; }
    // "resolution" and "format" come from the remote camera and are neither stored nor sent;
    // other values are stored and, once the listing has been applied, sent to the remote camera
    // as console lines. Dome lines go through the real-time connection.
    int applySet(const dvrCommand& command) override;
    int setFramerate(int framesPerSecond) override;
    bool setBrightness(int value) override;
    bool setContrast(int value) override;
    bool setSharpness(int value) override;
    bool setColor(int value) override;
    bool domeCommand(const dvrCommand& command) override;

protected:
    // Dome lines go to the remote recorder; a listing's dome settings never open a local port.
    bool rebuildDome() override { return true; }
    // Planar 4:2:0 whatever the format asked for.
    bool createImage(int width, int height, int format) override;

private:
    dvrBoard_client* clientBoard() const;
    // Under requestLock_: the request for the current mode, or none.
    void renewRequest();
    bool decode(const dvrRemoteReplyParser::Frame& frame);
    // A picture control the base has stored, forwarded; the base's result.
    bool forwarded(const char* key, int value, bool stored);
    // "console set camera <remote name> <key> <type> <value>" while forwarding.
    void forward(std::string_view key, std::string_view type, std::string_view value);

    std::shared_ptr<dvrResponseHandler_camera> handler_;

    mutable std::mutex requestLock_;
    int requestId_ = 0;
    std::string requestText_;
    std::atomic<int> consumers_{0};
    std::atomic<bool> forwarding_{false};
    std::atomic<int> remoteIndex_{-1};
    // Steady-clock milliseconds of the last snapshot request, 0 for none.
    std::atomic<std::int64_t> pictureWantedAt_{0};
    bool snapshotConsumer_ = false;

    std::mutex decodeLock_;
    std::unique_ptr<dvrImage> decodingImage_;
    std::unique_ptr<dvrCodec> decodingCodec_;
    std::string decodingCode_;
    // The buffer exchanged with the decoding image's and then the camera's capture buffer.
    std::vector<std::uint8_t> handedOver_;
    // A frame reply was refused and no good one came since.
    bool frameRefused_ = false;

    std::mutex readyLock_;
    std::condition_variable readyWake_;
    bool frameReady_ = false;
    std::atomic<int> lastMotion_{0};
    // Under the image lock: a frame has been decoded into the image since construction.
    bool frameDecoded_ = false;
};
