#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "cameras/rtsp/dvrPictureConverter.h"
#include "cameras/rtsp/dvrRtspReader.h"
#include "cameras/stream/dvrCamera_mpeg4.h"

class dvrRtspDecoder;
class dvrRtspStreamThread;

// A camera on RTSP (H.264, H.265, MPEG-4 or Motion JPEG). Its reader thread keeps every frame as
// it arrives, for recording without re-encoding (streaming mode), and queues it for its decoder
// thread; the capture thread takes the newest decoded picture at "framerate", scaled to the
// "resolution" size, for motion detection and the live picture. Stored frames carry the motion
// bitmap of the newest analysis before them. Status: 9 without a usable "url", 5 connecting,
// 3 no frames, 1 frames arriving.
class dvrCamera_rtsp : public dvrCamera_mpeg4 {
public:
    static constexpr int cameraType = 14;
    // Two of the largest frames, or the groups of pictures of a 1080p or 4K camera.
    static constexpr std::size_t streamBufferCapacity = 8u * 1024u * 1024u;

    explicit dvrCamera_rtsp(dvrBoard* board);
    ~dvrCamera_rtsp() override;

    int start() override;
    int stop() override;
    int getMaxFramerate() const override { return 30; }
    int applySet(const dvrCommand& command) override;

    bool waitForFrame(int timeoutMilliseconds) override;
    // Converts the newest decoded picture into the image (capture thread, image lock held).
    bool grab() override;
    int detectMotion() override;

    // From the reader thread.
    void streamOpened(const dvrRtspReader::Stream& stream);
    void receiveFrame(const std::uint8_t* data, std::size_t size, bool keyFrame, std::int64_t takenMilliseconds);
    // The key frame that follows has a new picture size: stored frames say it, and a new decoder
    // starts at that key frame.
    void streamResized(int width, int height);
    void countLargeFrame() { ++largeFrames_; }

    // For tests and status.
    // Frames above the largest stored size, skipped with the rest of their group.
    std::int64_t skippedLargeFrames() const { return largeFrames_; }
    std::int64_t decodedPictures() const;
    std::int64_t decoderFallBehindEpisodes() const;
    // For tests: a shorter wait for packets than the reader's 10 s before the next start.
    void setWaitLimit(std::chrono::milliseconds limit) { waitLimit_ = limit.count(); }

protected:
    // Planar 4:2:0, the layout most streams decode to.
    int imageFormat() const override;

private:
    // Moves credentials typed into "url" to "user" and "password".
    void takeCredentialsFromUrl();
    // The picture size for a decoded picture of that size by "resolution".
    void keptSize(int width, int height, int& keptWidth, int& keptHeight) const;

    std::unique_ptr<dvrRtspDecoder> decoder_;
    dvrPictureConverter converter_; // the capture thread's
    std::recursive_mutex runLock_;
    std::unique_ptr<dvrRtspStreamThread> stream_;

    std::mutex streamInfoLock_;
    int codecType_ = 0;
    int codecId_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::array<std::uint8_t, dvrStreamBuffer::motionBitmapSize> bitmap_{};

    std::atomic<std::int64_t> largeFrames_{0};
    std::atomic<std::chrono::milliseconds::rep> waitLimit_{dvrRtspReader::waitLimit.count()};
};
