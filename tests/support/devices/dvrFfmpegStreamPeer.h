#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

// The ffmpeg program serving a live MPEG-4 elementary stream (test pattern, 640 x 480, 10
// frames a second, a key frame every 20) over HTTP at http://127.0.0.1:PORT/video, as a video
// server would. It serves one client and then exits; start() serves again on the same port.
class dvrFfmpegStreamPeer {
public:
    // seconds: length of each stream, 0 for endless.
    explicit dvrFfmpegStreamPeer(int seconds = 0);
    // Kills a running ffmpeg.
    ~dvrFfmpegStreamPeer();
    dvrFfmpegStreamPeer(const dvrFfmpegStreamPeer&) = delete;
    dvrFfmpegStreamPeer& operator=(const dvrFfmpegStreamPeer&) = delete;

    static bool available();
    int port() const { return port_; }
    std::string url() const;
    // Starts ffmpeg and waits (bounded) until it listens; false when it does not.
    bool start();
    void kill();
    // Waits (bounded) until ffmpeg has exited by itself.
    bool waitForExit(std::chrono::milliseconds limit);
    bool isRunning();

private:
    bool isListening() const;

    int seconds_ = 0;
    int port_ = 0;
    pid_t pid_ = -1;
};
