#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cameras/rtsp/dvrRtspCodecs.h"

// Makes every stored key frame decodable on its own: the newest parameter sets of the stream
// (H.264 SPS and PPS, H.265 VPS, SPS and PPS, the MPEG-4 configuration) go in front of each key
// frame that does not carry them itself. They come from the extradata (many cameras send them
// only in the SDP) and from the stream, where newer ones replace older ones. Frames are Annex B
// access units (start codes); MJPEG frames pass unchanged.
class dvrParameterSets {
public:
    // Bytes of parameter sets kept per kind, and per stream in all.
    static constexpr std::size_t maximumKept = 64 * 1024;

    explicit dvrParameterSets(dvrRtspCodecs::Family family);

    // Forgets the old stream's sets and learns those of the extradata (Annex B).
    void restart(const std::uint8_t* extradata, std::size_t size);
    // Appends the frame to out (which is cleared first), with the parameter sets in front when it
    // is a key frame without them.
    void frame(const std::uint8_t* data, std::size_t size, bool keyFrame, std::vector<std::uint8_t>& out);
    // Whether every kind of parameter set the family needs is known.
    bool complete() const;

private:
    struct Unit {
        const std::uint8_t* data; // from the NAL header on
        std::size_t size;
        std::size_t start;        // offset of its start code in the frame
    };
    static std::vector<Unit> split(const std::uint8_t* data, std::size_t size);
    // Index into kept_ for a parameter-set NAL type, -1 for other units.
    int setIndex(const Unit& unit) const;
    // Access unit delimiters stay first.
    bool isDelimiter(const Unit& unit) const;
    void learn(const std::vector<Unit>& units);

    const dvrRtspCodecs::Family family_;
    std::vector<std::vector<std::uint8_t>> kept_; // per kind: start code and unit, one or more
    std::vector<std::uint8_t> configuration_;     // MPEG-4: the extradata
};
