#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cameras/rtsp/dvrParameterSets.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes units(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), {0, 0, 0, 1});
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

// H.264 units: the first byte is the NAL header.
const Bytes sps{0x67, 0x42, 0xC0, 0x1E};
const Bytes newSps{0x67, 0x64, 0x00, 0x28};
const Bytes pps{0x68, 0xCE, 0x3C, 0x80};
const Bytes idr{0x65, 0x88, 0x84, 0x00, 0x00, 0x10};
const Bytes slice{0x41, 0x9A, 0x02};
const Bytes delimiter{0x09, 0xF0};
// H.265 units: two-byte headers, type in bits 1-6 of the first.
const Bytes vps{0x40, 0x01, 0x0C};
const Bytes hevcSps{0x42, 0x01, 0x01};
const Bytes hevcPps{0x44, 0x01, 0xC1};
const Bytes hevcIdr{0x26, 0x01, 0xAF, 0x00};
const Bytes hevcTrail{0x02, 0x01, 0xD0};

struct Step {
    Bytes in;
    bool key;
    Bytes out;
};

void run(dvrParameterSets& sets, const std::vector<Step>& steps) {
    Bytes out;
    for (std::size_t index = 0; index < steps.size(); ++index) {
        SCOPED_TRACE(index);
        sets.frame(steps[index].in.data(), steps[index].in.size(), steps[index].key, out);
        EXPECT_EQ(out, steps[index].out);
    }
}

TEST(dvrParameterSets, PutsTheSdpSetsInFrontOfH264KeyFrames) {
    dvrParameterSets sets(dvrRtspCodecs::Family::h264);
    Bytes extradata = units({sps, pps});
    sets.restart(extradata.data(), extradata.size());
    EXPECT_TRUE(sets.complete());
    run(sets, {
                  {units({idr}), true, units({sps, pps, idr})},
                  {units({slice}), false, units({slice})},
                  // A delimiter stays first.
                  {units({delimiter, idr}), true, units({delimiter, sps, pps, idr})},
                  // A key frame with its own sets is kept as it is ...
                  {units({newSps, pps, idr}), true, units({newSps, pps, idr})},
                  // ... and its sets replace the older ones for the frames after it.
                  {units({idr}), true, units({newSps, pps, idr})},
              });
}

TEST(dvrParameterSets, LeavesFramesAloneWhileNoSetsAreKnown) {
    dvrParameterSets sets(dvrRtspCodecs::Family::h264);
    sets.restart(nullptr, 0);
    EXPECT_FALSE(sets.complete());
    run(sets, {
                  {units({idr}), true, units({idr})},
                  // Sets learnt from the stream serve the key frames that lack them later.
                  {units({sps, pps, idr}), true, units({sps, pps, idr})},
                  {units({idr}), true, units({sps, pps, idr})},
              });
    // A new connection forgets the old stream's sets.
    sets.restart(nullptr, 0);
    Bytes out;
    Bytes frame = units({idr});
    sets.frame(frame.data(), frame.size(), true, out);
    EXPECT_EQ(out, frame);
}

TEST(dvrParameterSets, PutsVpsSpsAndPpsInFrontOfH265KeyFrames) {
    dvrParameterSets sets(dvrRtspCodecs::Family::h265);
    Bytes extradata = units({vps, hevcSps, hevcPps});
    sets.restart(extradata.data(), extradata.size());
    EXPECT_TRUE(sets.complete());
    run(sets, {
                  {units({hevcIdr}), true, units({vps, hevcSps, hevcPps, hevcIdr})},
                  {units({hevcTrail}), false, units({hevcTrail})},
                  {units({vps, hevcSps, hevcPps, hevcIdr}), true, units({vps, hevcSps, hevcPps, hevcIdr})},
              });
}

TEST(dvrParameterSets, GivesMpeg4KeyFramesTheirConfigurationAndLeavesMjpegAlone) {
    dvrParameterSets mpeg4(dvrRtspCodecs::Family::mpeg4);
    const Bytes configuration{0, 0, 1, 0xB0, 0x01, 0, 0, 1, 0x20, 0x08};
    const Bytes picture{0, 0, 1, 0xB6, 0x10, 0x22};
    mpeg4.restart(configuration.data(), configuration.size());
    Bytes withConfiguration = configuration;
    withConfiguration.insert(withConfiguration.end(), picture.begin(), picture.end());
    run(mpeg4, {
                   {picture, true, withConfiguration},
                   {picture, false, picture},
                   {withConfiguration, true, withConfiguration},
               });

    dvrParameterSets mjpeg(dvrRtspCodecs::Family::mjpeg);
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xD9};
    run(mjpeg, {{jpeg, true, jpeg}});
}

} // namespace
