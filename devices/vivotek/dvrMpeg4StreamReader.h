#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/ffmpeg/dvrFfmpegWait.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// Reads one video stream from a URL with libavformat (http, https or rtsp), decodes it with
// libavcodec and scales every picture to 352 x 288 UYVY. Any wait in the libraries ends when
// interrupt() is called from another thread, or after waitLimit without progress. One thread
// uses a reader; only interrupt() and resume() may come from others.
class dvrMpeg4StreamReader {
public:
    static constexpr int pictureWidth = 352;
    static constexpr int pictureHeight = 288;
    static constexpr std::size_t pictureSize = std::size_t(pictureWidth) * pictureHeight * 2;
    static constexpr std::chrono::seconds waitLimit{10};
    static constexpr const char* protocols = "http,https,tcp,tls,rtsp,rtp,udp";

    enum class Result {
        opened,   // the stream is open and its decoder ready
        picture,  // a picture was decoded
        ended,    // the server ended the stream
        failed,   // no connection, refused, an answer without a video stream, undecodable
        timedOut, // waitLimit passed without progress
        stopped,  // interrupt() was called
    };

    struct Source {
        std::string url;                  // may hold credentials in its user-info
        std::string shownUrl;             // what log lines name
        std::vector<std::string> secrets; // masked in FFmpeg's log lines while the reader is open
    };

    dvrMpeg4StreamReader();
    ~dvrMpeg4StreamReader();
    dvrMpeg4StreamReader(const dvrMpeg4StreamReader&) = delete;
    dvrMpeg4StreamReader& operator=(const dvrMpeg4StreamReader&) = delete;

    // Closes what was open, then connects and prepares the decoder for the stream's first video
    // stream.
    Result open(const Source& source);
    // Reads until the next picture, which is written to uyvy (pictureSize bytes).
    Result readPicture(std::uint8_t* uyvy);
    void close();
    // Why the last open or read did not succeed, for a log line (no credentials).
    const std::string& failure() const { return failure_; }

    // From any thread: ends the current wait and every later one until resume().
    void interrupt() { wait_.interrupt(); }
    void resume() { wait_.resume(); }
    // For tests: a shorter limit than waitLimit, so a silent server costs them little.
    void setWaitLimit(std::chrono::milliseconds limit) { wait_.setLimit(limit); }

private:
    Result failedWith(int error, const char* step);
    // avformat_open_input with our options; its result.
    int openInput(const std::string& url, bool basicFirst);
    Result openDecoder();
    bool scale(const AVFrame& frame, std::uint8_t* uyvy);

    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int streamIndex_ = -1;
    std::vector<std::string> secrets_;
    std::string failure_;
    dvrFfmpegWait wait_{waitLimit};
};
