#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/remote/dvrRemoteProtocol.h"

class dvrCamera;
class dvrFfmpegEncoder;
class dvrServerEncoderPool;

// The live MPEG-4 stream of one camera at one key-frame interval and quality, shared by every
// connection that asks for it. Each new source frame is copied under the camera's image lock
// only and compressed once, outside every camera lock, in a slot of the server's encoding pool.
// Recent frames are kept so each viewer gets them in order, without gaps, from a key frame on.
class dvrServerEncoder {
public:
    using Clock = std::chrono::steady_clock;
    struct Frame {
        std::uint64_t sequence = 0;
        bool keyFrame = false;
        // The frame payload: header line, compressed frame, motion map.
        std::string payload;
    };
    using FramePointer = std::shared_ptr<const Frame>;
    // What one viewer has received of the stream.
    struct Viewer {
        std::uint64_t lastSequence = 0; // 0: nothing yet, starts at a key frame
    };

    static constexpr std::size_t keptFrames = 64;
    // ... and at most this many payload bytes of them (a large camera's key frames take much).
    static constexpr std::size_t keptBytes = 16u << 20;
    // Largest compressed frame: what a payload holds besides its header line and motion map.
    static constexpr std::size_t largestCompressedFrame =
        dvrRemoteProtocol::maximumPayloadBytes - 64 - dvrRemoteProtocol::motionMapBytes;
    // Joiners force a key frame at most this often; otherwise they wait for the next one.
    static constexpr std::chrono::seconds forcedKeyFrameSpacing{1};

    dvrServerEncoder(int keyFrameInterval, int quality, dvrServerEncoderPool& pool);
    ~dvrServerEncoder();
    dvrServerEncoder(const dvrServerEncoder&) = delete;
    dvrServerEncoder& operator=(const dvrServerEncoder&) = delete;

    // Copies the camera's newest frame when it has not been taken yet; cheap, for the time the
    // camera is kept alive.
    void takeNewFrame(dvrCamera& source);
    // Compresses a taken frame, then gives the viewer its next frame in sequence; null when there
    // is none yet.
    FramePointer next(Viewer& viewer);

private:
    void compressWaitingFrame();

    const int keyFrameInterval_;
    const int quality_;
    dvrServerEncoderPool& pool_;

    std::mutex encodeLock_;
    std::unique_ptr<dvrFfmpegEncoder> encoder_;
    bool encoderTried_ = false;
    int encoderWidth_ = 0;
    int encoderHeight_ = 0;
    int encoderFormat_ = 0;
    // The taken frame.
    int width_ = 0;
    int height_ = 0;
    int format_ = 0;
    std::uint64_t lastSourceFrame_ = 0;
    bool pictureWaiting_ = false;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> motion_;
    // largestCompressedFrame bytes, left unwritten but for the frames that reach into them.
    std::unique_ptr<std::uint8_t[]> compressed_;
    Clock::time_point lastForcedKeyFrame_{};

    std::mutex framesLock_;
    std::deque<FramePointer> frames_;
    std::size_t keptPayloadBytes_ = 0;
    std::uint64_t nextSequence_ = 1;
    bool keyFrameWanted_ = false;
};
