#pragma once

#include <cstdint>
#include <vector>

// An H.264 stream that libx264 makes losslessly from pictures full of fine noise, as a camera
// with large key frames sends it: Annex B access units, the parameter sets in front of every key
// frame, no B-frames. At 1280 x 720 every frame takes about half a megabyte.
struct dvrTestH264Frame {
    std::vector<std::uint8_t> bytes;
    bool keyFrame = false;
};

class dvrTestH264Stream {
public:
    // count frames of width x height (even sides) with a key frame every keyInterval frames;
    // empty when libavcodec has no libx264.
    static std::vector<dvrTestH264Frame> encode(int width, int height, int count, int keyInterval);
    // The luminance plane (width x height) of picture number.
    static std::vector<std::uint8_t> luminance(int width, int height, int number);
};
