#pragma once

#include <cstdint>
#include <vector>

// An MPEG-4 elementary stream made by libavcodec from the moving test scene, as cameras send it:
// the headers (visual object sequence, VOL, GOV) in front of every key frame.
struct dvrTestMpeg4Frame {
    std::vector<std::uint8_t> bytes;
    bool keyFrame = false;
};

class dvrTestMpeg4Stream {
public:
    // count frames of width x height with a key frame every keyInterval frames.
    static std::vector<dvrTestMpeg4Frame> encode(int width, int height, int count, int keyInterval,
                                                 int quality = 60);
    // The frames back to back, closed by an end-of-sequence code so that the last one ends too.
    static std::vector<std::uint8_t> join(const std::vector<dvrTestMpeg4Frame>& frames);
};
