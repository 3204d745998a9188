#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cameras/rtsp/dvrRtspCodecs.h"
#include "devices/ffmpeg/dvrFfmpegWait.h"

struct AVFormatContext;
struct AVPacket;

// The RTSP client of one camera, on libavformat: video only, over the chosen transport, with
// Basic or Digest logins from the URL's user-info. Any wait ends when interrupt() is called from
// another thread, or after waitLimit without a packet. One thread uses a reader; only interrupt()
// and resume() may come from others.
class dvrRtspReader {
public:
    static constexpr std::chrono::milliseconds waitLimit{10000};
    static constexpr const char* protocols = "rtsp,rtsps,rtp,udp,tcp,tls";
    // Streams with a side above this are refused before anything is allocated for them.
    static constexpr int maximumSide = 8192;
    // Packets above this are handed on only as oversize (no data).
    static constexpr std::size_t maximumPacketSize = 4u * 1024u * 1024u;

    enum class Transport { automatic = 0, tcp = 1, udp = 2 };

    enum class Result {
        opened,   // connected, the stream is one we record
        packet,   // a video packet was read
        ended,    // the server ended the stream
        failed,   // refused, unreachable, a wrong login, no video, an unrecorded codec
        timedOut, // waitLimit passed without progress
        stopped,  // interrupt() was called
    };

    struct Source {
        std::string url;                  // with the credentials in its user-info
        std::vector<std::string> secrets; // masked in FFmpeg's log lines while open
        Transport transport = Transport::automatic;
    };

    struct Stream {
        const dvrRtspCodecs::Entry* codec = nullptr;
        int width = 0;
        int height = 0;
        std::vector<std::uint8_t> extradata;
    };

    struct Packet {
        const std::uint8_t* data = nullptr; // null for an oversize packet
        std::size_t size = 0;
        bool keyFrame = false;
        std::optional<std::int64_t> milliseconds; // stream time
    };

    dvrRtspReader();
    ~dvrRtspReader();
    dvrRtspReader(const dvrRtspReader&) = delete;
    dvrRtspReader& operator=(const dvrRtspReader&) = delete;

    Result open(const Source& source);
    // The next video packet; valid until the next read or close.
    Result read(Packet& packet);
    void close();
    const Stream& stream() const { return stream_; }
    // Why the last open or read did not succeed, for a log line (no credentials).
    const std::string& failure() const { return failure_; }

    void interrupt() { wait_.interrupt(); }
    void resume() { wait_.resume(); }
    // For tests: a shorter limit than waitLimit.
    void setWaitLimit(std::chrono::milliseconds limit) { wait_.setLimit(limit); }

private:
    Result failedWith(int error, const char* step);
    Result describeStream();

    AVFormatContext* format_ = nullptr;
    AVPacket* packet_ = nullptr;
    int streamIndex_ = -1;
    Stream stream_;
    std::vector<std::string> secrets_;
    std::string failure_;
    dvrFfmpegWait wait_{waitLimit};
};
