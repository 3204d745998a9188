#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Decodes one camera's stream on its own thread, for motion detection and the live picture only:
// recording never waits for it. The reader queues copies of the packets; the newest decoded
// picture waits for the capture thread, which takes it (and converts it) at its own rate. A queue
// that fills (the decoder falls behind) is emptied and decoding resumes at the next key frame;
// such episodes are counted and each is logged once.
class dvrRtspDecoder {
public:
    // The queue's bounds: packets and bytes (a few seconds of a 4K stream).
    static constexpr std::size_t queuedPacketLimit = 100;
    static constexpr std::size_t queuedByteLimit = 16u * 1024u * 1024u;
    // libavcodec threads per camera.
    static constexpr int decoderThreads = 2;

    dvrRtspDecoder();
    ~dvrRtspDecoder();
    dvrRtspDecoder(const dvrRtspDecoder&) = delete;
    dvrRtspDecoder& operator=(const dvrRtspDecoder&) = delete;

    // A new stream: the packets after it go to a fresh decoder for codecId (an AVCodecID). Log
    // lines name the camera.
    void restart(int codecId, const std::string& cameraName);
    // Key frames only (skip the others), or every frame.
    void setKeyFramesOnly(bool on) { keyFramesOnly_ = on; }
    // Queues a copy of the packet; false when it is not decoded (a key frame is awaited).
    bool push(const std::uint8_t* data, std::size_t size, bool keyFrame);

    // Waits for a picture newer than the last one taken.
    bool waitForPicture(int timeoutMilliseconds);
    // The size of the newest picture; false before the first.
    bool newestSize(int& width, int& height);
    // Hands the newest picture, if it was not taken yet, to use (no lock held); use's result.
    bool takePicture(const std::function<bool(const AVFrame&)>& use);

    std::int64_t decodedPictures() const { return decoded_; }
    std::int64_t fallBehindEpisodes() const { return episodes_; }

private:
    struct Queued {
        std::uint64_t generation = 0;
        int codecId = 0;
        std::vector<std::uint8_t> data;
        bool keyFrame = false;
    };

    void run();
    bool openDecoder(int codecId, const std::string& name);
    void closeDecoder();
    void decode(const Queued& packet);

    std::atomic<bool> keyFramesOnly_{false};

    std::mutex queueLock_;
    std::condition_variable queueWake_;
    std::deque<Queued> queue_;
    std::size_t queuedBytes_ = 0;
    std::uint64_t generation_ = 0;
    int codecId_ = 0;
    std::string cameraName_;
    bool waitingForKey_ = true;
    bool behind_ = false; // an episode of falling behind lasts until a key frame is queued
    bool stopping_ = false;

    // The decoder thread's own.
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* decodedFrame_ = nullptr;
    std::uint64_t decoderGeneration_ = 0;

    std::mutex pictureLock_;
    std::condition_variable pictureWake_;
    AVFrame* newest_ = nullptr;
    bool fresh_ = false;
    AVFrame* taken_ = nullptr; // the capture thread's

    std::atomic<std::int64_t> decoded_{0};
    std::atomic<std::int64_t> episodes_{0};
    std::thread thread_;
};
