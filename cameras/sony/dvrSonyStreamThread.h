#pragma once

#include <chrono>
#include <cstdint>
#include <stop_token>

#include "cameras/sony/dvrSonyConnection.h"
#include "cameras/stream/dvrStreamWorker.h"
#include "cameras/stream/dvrMpeg4Splitter.h"
#include "devices/network/dvrHttpStream.h"

class dvrCamera_mpeg4;
class dvrSonyCommandQueue;

// Reads a Sony camera's MPEG-4 stream ("/mpeg4") and hands its frames to the camera. It first
// lets the control thread send the set-up commands (at most commandWait), then opens the stream;
// when the stream ends or fails it tries again every second. Camera status: connecting until the
// first frame, frames arriving while they do, waiting when none came for a while or the stream is
// lost. stop() ends a wait or a read in progress at once.
class dvrSonyStreamThread {
public:
    static constexpr std::chrono::milliseconds commandWait{8000};
    static constexpr std::chrono::milliseconds connectTimeout{10000};
    static constexpr std::chrono::milliseconds stallTimeout{10000};
    static constexpr std::chrono::milliseconds retryPause{1000};
    // Without a frame for this long the status says "waiting".
    static constexpr std::chrono::milliseconds quietTime{2000};

    struct Settings {
        dvrSonyConnection connection;
        int width = 640; // the height is three quarters of it
    };

    dvrSonyStreamThread(dvrCamera_mpeg4& camera, const dvrSonyCommandQueue& commands, Settings settings);
    ~dvrSonyStreamThread();
    dvrSonyStreamThread(const dvrSonyStreamThread&) = delete;
    dvrSonyStreamThread& operator=(const dvrSonyStreamThread&) = delete;

    void start();
    void stop();

private:
    void run(std::stop_token stop);
    void pass(const dvrMpeg4Splitter::Frame& frame);

    dvrCamera_mpeg4& camera_;
    const dvrSonyCommandQueue& commands_;
    const Settings settings_;
    dvrHttpStream http_;
    dvrMpeg4Splitter splitter_;
    std::chrono::steady_clock::time_point lastFrame_{};
    dvrStreamWorker worker_;
};
