#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Cuts an MPEG-4 elementary stream, arriving in chunks of any size, into frames. A frame is one
// VOP (start code 00 00 01 B6) together with the header start codes in front of it (visual object
// sequence, VOL, GOV, user data), so a key frame carries the headers a decoder needs to start
// there. A frame ends where the next VOP or header group begins. Bytes before the first start
// code are skipped.
//
// A frame above the size limit is dropped as it grows, without being kept whole; the splitter
// then passes nothing until the next key frame, since the frames after a lost one do not decode.
class dvrMpeg4Splitter {
public:
    struct Frame {
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        bool keyFrame = false; // the VOP's coding type is 00 (intra)
    };
    using FrameHandler = std::function<void(const Frame&)>;

    static constexpr std::uint8_t vopCode = 0xB6;

    explicit dvrMpeg4Splitter(std::size_t maximumFrameSize);

    // Calls handler for every frame the bytes complete, in stream order.
    void feed(const std::uint8_t* data, std::size_t size, const FrameHandler& handler);
    // Forgets the partial frame and waits for the next start code, as after a reconnect.
    void reset();

    std::size_t maximumFrameSize() const { return maximumFrameSize_; }
    // Frames dropped for their size, and the runs of such drops (one per resynchronisation).
    std::int64_t oversizeFrames() const { return oversizeFrames_; }
    std::int64_t oversizeEpisodes() const { return oversizeEpisodes_; }

private:
    void scan(const FrameHandler& handler);
    // The pending bytes before 'end' form a frame (or headers only, which are kept).
    void finish(std::size_t end, const FrameHandler& handler);
    void countOversize();
    void dropOversize();
    // Bytes before any start code are of no frame.
    void skipUnsynchronised();

    const std::size_t maximumFrameSize_;
    // Pending bytes: from the frame's first start code on, once synchronised.
    std::vector<std::uint8_t> pending_;
    std::size_t scanned_ = 0;   // no start code begins before this offset (beyond the first)
    bool synchronised_ = false; // pending_ begins with a start code
    bool hasVop_ = false;       // pending_ holds a VOP
    std::size_t vopOffset_ = 0;
    bool waitingForKey_ = false;
    std::int64_t oversizeFrames_ = 0;
    std::int64_t oversizeEpisodes_ = 0;
};
