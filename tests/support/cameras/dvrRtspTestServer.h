#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// GStreamer's RTSP server (through tests/support/cameras/mirdal-rtsp-test-server.py) serving a
// Matroska clip that ffmpeg made, on 127.0.0.1: H.264 or H.265, over TCP, UDP or either, with no
// login, Basic or Digest, and the parameter sets in the stream or only in the SDP. Every client
// gets the clip from its start, in real time; the stream ends with the clip.
class dvrRtspTestServer {
public:
    struct Clip {
        std::string codec = "h264"; // "h264" or "h265"
        int width = 320;
        int height = 240;
        double seconds = 3;
        int rate = 25;
        int keyInterval = 25;
        std::string bitrate;        // e.g. "8M"; empty: the encoder's quality default
        std::string pattern = "testsrc2"; // an ffmpeg lavfi source
        bool bFrames = false; // one B-frame between references
        int qp = -1; // 0: lossless (large frames); below 0: the encoder's default
        // "WxH": the clip's second half has this size, its parameter sets changing at a key frame.
        std::string laterSize;
    };

    struct Options {
        Clip clip;
        std::string transport = "any"; // "any", "tcp", "udp"
        std::string auth = "none";     // "none", "basic", "digest"
        std::string user;
        std::string password;
        bool parameterSetsInBand = false;
        int port = 0; // 0: any free port
    };

    explicit dvrRtspTestServer(Options options);
    ~dvrRtspTestServer();
    dvrRtspTestServer(const dvrRtspTestServer&) = delete;
    dvrRtspTestServer& operator=(const dvrRtspTestServer&) = delete;

    // Whether python3 with GStreamer's RTSP server and ffmpeg are here.
    static bool available();
    // Makes the clip in dir (once for the same settings; its path) or an empty path.
    static std::string makeClip(const Clip& clip, const std::string& directory);

    // Starts the server on the options' port (or the last one), bounded; false when it does not
    // listen.
    bool start(const std::string& clipPath);
    void stop();
    // Halts the server's process, which keeps its connections open and sends nothing, or lets it
    // go on.
    void silence(bool on);
    int port() const { return port_; }
    // "rtsp://127.0.0.1:PORT/cam", without credentials.
    std::string url() const;

private:
    Options options_;
    int port_ = 0;
    pid_t pid_ = -1;
};
