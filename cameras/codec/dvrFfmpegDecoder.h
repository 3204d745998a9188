#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

// One libavcodec decoder that turns one compressed frame into a picture of a fixed size in one
// image format (UYVY, RGB24, BGR24, planar 4:2:2 or 4:2:0, laid out as dvrImage lays them). A
// decoded picture already in the target's planar layout and range is only copied plane by plane;
// any other is converted. The context, the picture, the padded input copy and the scaler are made
// once.
class dvrFfmpegDecoder {
public:
    // Null (with a log line) when the decoder cannot be opened for that size or image format.
    // expectedFormat is the AVPixelFormat the stream is expected to decode to; a scaler it needs
    // is made for it. Without lowDelay, a stream with B-frames gives each picture one frame later,
    // in display order.
    static std::unique_ptr<dvrFfmpegDecoder> open(int codecId, int width, int height, int expectedFormat,
                                                  int imageFormat, bool lowDelay = true);
    ~dvrFfmpegDecoder();
    dvrFfmpegDecoder(const dvrFfmpegDecoder&) = delete;
    dvrFfmpegDecoder& operator=(const dvrFfmpegDecoder&) = delete;

    // Decodes one compressed frame into frame (dvrImage::frameBytes of the image format), or only
    // into the decoder's state when frame is null. False, leaving frame untouched, when the data
    // is refused or yields no picture of the expected size.
    bool decode(const std::uint8_t* data, std::size_t size, std::uint8_t* frame, bool& keyFrame);
    int imageFormat() const { return imageFormat_; }

private:
    dvrFfmpegDecoder() = default;
    bool setUp(int codecId, int width, int height, int expectedFormat, bool lowDelay);
    // Whether a decoded picture of that layout and range is the target's own planar layout.
    bool copiesPlanes(int frameFormat, int frameRange) const;
    void copyPlanes(std::uint8_t* frame) const;
    bool prepareScaler(int frameFormat, int frameRange);

    AVCodecContext* context_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    int scalerLayout_ = -1;
    bool scalerFullRange_ = false;
    // The compressed frame with the zeroed tail the bitstream readers may look into; as large as
    // the largest frame so far, at most dvrImage::largestCompressedFrame.
    std::vector<std::uint8_t> input_;
    int width_ = 0;
    int height_ = 0;
    int imageFormat_ = 0;
    int targetLayout_ = -1;
};
