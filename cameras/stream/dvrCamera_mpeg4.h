#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cameras/dvrCamera.h"
#include "cameras/image/dvrImage.h"
#include "cameras/stream/dvrStreamBuffer.h"

class dvrCodec;

// Base of cameras whose frames arrive already compressed as an MPEG-4 (or other libavcodec)
// stream. A kind's own thread hands each frame to receiveStreamFrame: the frame is decoded into
// the camera's image for display and motion detection and kept, with its motion bitmap, in the
// stream buffer; the capture thread (streaming mode, "streaming" 1) stores the kept frames as
// they are with storeStreamFrame. grab succeeds once per frame that arrived.
//
// Kinds that decode by other means and let the capture thread compress (streaming 0) use only
// ensureImageSize and frameArrived: size the image, write the picture under the image lock, then
// announce it.
//
// Kinds stop the camera in their destructor before their own parts go.
class dvrCamera_mpeg4 : public dvrCamera {
public:
    // Frames larger than this are refused whatever their destination.
    static constexpr std::size_t maximumReceivedSize = 524288;
    // What one stored frame may hold (the compressed-frame buffer, less one byte for storage).
    static constexpr std::size_t maximumStoredSize = dvrImage::compressedCapacity - 1;
    static constexpr int maximumSide = 2048;

    struct StreamFrame {
        int width = 0;  // 1-2048
        int height = 0; // 1-2048
        bool keyFrame = false;
        int codecType = 0; // dvrCodec_ffmpeg type: 0 MPEG-4, 1 MPEG-2, 2 MPEG-1, 3 MJPEG, 5 H.264, 6 H.265
        const std::uint8_t* data = nullptr;
        std::size_t size = 0; // 1-maximumStoredSize
        // With motion: the frame's packed bitmap (198 bytes) and amount; without, the camera
        // detects motion on the decoded picture.
        const std::uint8_t* motionBitmap = nullptr;
        int motionAmount = 0;
    };

    // streamBufferCapacity: bytes the stream buffer keeps (the current group of pictures).
    explicit dvrCamera_mpeg4(dvrBoard* board, std::size_t streamBufferCapacity = dvrStreamBuffer::defaultCapacity);
    ~dvrCamera_mpeg4() override;

    bool isStream() const override { return true; }

    // Gives the image that size (a new UYVY image with the masks loaded, and the camera codec for
    // it) unless it has it already. Sides of 1-2048 only. Takes the codec and image locks.
    bool ensureImageSize(int width, int height);
    // The picture written into the image's capture buffer is new: grab takes it once.
    void frameArrived();

    // Waits for a frame that arrived, at most timeoutMilliseconds.
    bool waitForFrame(int timeoutMilliseconds) override;
    // True once per frame that arrived.
    bool grab() override;
    // The motion amount of the newest frame, found when it arrived.
    int detectMotion() override;

    // Decodes, shows and keeps one compressed frame; false when it is refused (size, bounds,
    // before the next key frame after an oversize frame) or does not decode. Call it with no
    // camera lock held.
    bool receiveStreamFrame(const StreamFrame& frame);
    // Hands the kept frames not yet stored to the recording storage; the number queued. Frames a
    // full queue refuses stay for the next call.
    int storeStreamFrame() override;
    bool hasRefusedStreamFrames() const override;
    // Forgets the kept frames and the decoder's position, as after a reconnect.
    void resetStream();

    // Frames refused for their size since construction.
    std::int64_t oversizeFrames() const { return oversizeFrames_; }
    // Kept frames (entries) waiting in the stream buffer, for tests and status.
    std::size_t keptFrameCount() const;

protected:
    // The codec built for a new image; the kinds that store the stream keep "MPG4".
    virtual std::string codeForNewImage() const { return "MPG4"; }
    // The pixel format of the image ensureImageSize makes.
    virtual int imageFormat() const;
    // For kinds that decode by other means: keeps one received frame as it is, taken at that
    // time, with the motion bitmap given (198 bytes). No camera lock may be held.
    dvrStreamBuffer::AddResult keep(const StreamFrame& frame, const std::uint8_t* bitmap, CaptureTime taken);

private:
    bool decode(const StreamFrame& frame);
    // Image lock held: a new image of that size with its codec, when the size differs.
    bool resizeImage(int width, int height);

    // The decoder's own image (its compressed buffer is the decoder input) and codec.
    std::recursive_mutex decodeLock_;
    std::unique_ptr<dvrImage> decodingImage_;
    std::unique_ptr<dvrCodec> decodingCodec_;
    int decodingType_ = -1;
    bool referenceTaken_ = false;

    mutable std::mutex streamLock_;
    dvrStreamBuffer buffer_;
    bool givenUpLogged_ = false;
    bool groupGivenUp_ = false;

    std::atomic<bool> waitingForKey_{false};
    std::atomic<std::int64_t> oversizeFrames_{0};
    std::atomic<int> lastMotion_{0};

    std::mutex readyLock_;
    std::condition_variable readyWake_;
    bool frameReady_ = false;
};
