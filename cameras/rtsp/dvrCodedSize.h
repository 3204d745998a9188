#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVCodecParserContext;

// The picture size that a key frame's own parameter sets give, read by libavcodec's parser for
// the stream's codec without decoding: how a camera that changes its size within a connection
// is noticed before its frames are stored.
class dvrCodedSize {
public:
    explicit dvrCodedSize(int codecId);
    ~dvrCodedSize();
    dvrCodedSize(const dvrCodedSize&) = delete;
    dvrCodedSize& operator=(const dvrCodedSize&) = delete;

    // The size of the frame (a whole access unit with its parameter sets); false when the codec
    // has no parser or the frame tells no size.
    bool read(const std::uint8_t* data, std::size_t size, int& width, int& height);

private:
    AVCodecParserContext* parser_ = nullptr;
    AVCodecContext* context_ = nullptr;
    std::vector<std::uint8_t> input_;
};
