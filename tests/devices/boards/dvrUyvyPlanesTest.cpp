/*
 * Tests dvrUyvyPlanes::write, which turns packed UYVY rows (U, Y, V, Y for each two pixels) into a
 * luminance plane and two chroma planes. The chroma rows are either averaged in pairs (4:2:0) or
 * kept one to one (4:2:2). The output is checked byte by byte against the input, against
 * libswscale for the halved case, and for refusals of buffers that are too short. The helpers
 * build a tightly packed three-plane layout, give its total size and make repeatable random input.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "devices/dvrUyvyPlanes.h"

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// The planar layout of a capture buffer: chroma planes (width + 1) / 2 wide, half or all rows.
dvrPlaneLayout planes(int width, int height, bool halved) {
    // The planes are stacked with no padding, luminance first. For 37x5 halved: the chroma stride
    // is 19 with 3 rows, offset[1] is 185, offset[2] is 185 + 57 = 242, and bytesOf gives 242 + 57
    // = 299.
    dvrPlaneLayout layout;
    layout.count = 3;
    layout.stride[0] = width;
    layout.rows[0] = height;
    for (int plane = 1; plane < 3; ++plane) {
        layout.stride[plane] = (width + 1) / 2;
        layout.rows[plane] = halved ? (height + 1) / 2 : height;
    }
    layout.offset[1] = static_cast<std::size_t>(width) * height;
    layout.offset[2] = layout.offset[1] + static_cast<std::size_t>(layout.stride[1]) * layout.rows[1];
    return layout;
}

std::size_t bytesOf(const dvrPlaneLayout& layout) {
    return layout.offset[2] + static_cast<std::size_t>(layout.stride[2]) * layout.rows[2];
}

std::vector<std::uint8_t> noise(std::size_t size) {
    // A fixed seed keeps every run, and every failure, the same.
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

struct Written {
    std::vector<std::uint8_t> frame;
    dvrPlaneLayout layout;
};

Written write(const std::vector<std::uint8_t>& uyvy, int width, int height, bool halved) {
    Written written{{}, planes(width, height, halved)};
    // The frame starts zeroed and must be converted successfully; a failed write still returns the
    // frame, so the byte checks that follow show where it differs.
    written.frame.assign(bytesOf(written.layout), 0);
    EXPECT_TRUE(dvrUyvyPlanes::write(uyvy.data(), uyvy.size(),
                                     {written.frame.data(), written.frame.size(), width, height, 9, written.layout}));
    return written;
}

} // namespace

// Random bytes reach every lane of the vector code and its tail; the widths cover whole vectors,
// a tail and an odd width.
TEST(dvrUyvyPlanesTest, PlanarFramesHoldTheLuminanceAndChromaOfTheUyvyPicture) {
    struct Case {
        int width, height;
        bool halved;
    };
    // 352 wide fills whole vectors, 38 leaves a tail, 37 is odd, heights 7 and 5 are odd, and 2x1
    // is the smallest picture.
    for (const Case& c : {Case{352, 288, true}, Case{352, 288, false}, Case{38, 7, true}, Case{37, 5, false},
                          Case{37, 5, true}, Case{2, 1, true}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.halved ? " 4:2:0" : " 4:2:2"));
        const std::vector<std::uint8_t> uyvy = noise(static_cast<std::size_t>(c.width) * c.height * 2);
        const Written written = write(uyvy, c.width, c.height, c.halved);
        const std::uint8_t* frame = written.frame.data();
        for (int y = 0; y < c.height; ++y) {
            // Each UYVY row holds width * 2 bytes, and pixel x's luminance sits at byte 2x + 1.
            const std::uint8_t* in = uyvy.data() + static_cast<std::size_t>(y) * c.width * 2;
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(frame[y * c.width + x], in[2 * x + 1]) << "Y at " << x << "," << y;
            // In 4:2:0 each chroma row serves two picture rows, so row y writes chroma row y / 2.
            const int chromaRow = c.halved ? y / 2 : y;
            // With 4:2:0 two rows share a chroma row; an odd height's last row has it alone.
            const std::uint8_t* partner = c.halved && y % 2 == 0 && y + 1 < c.height ? in + c.width * 2
                                          : c.halved && y % 2 != 0                 ? in - c.width * 2
                                                                                   : in;
            // Only width / 2 whole pairs are checked, so for width 37 the 18 checked pairs leave
            // the last of the 19 chroma columns unchecked.
            for (int pair = 0; pair < c.width / 2; ++pair)
                for (int plane = 1; plane < 3; ++plane) {
                    // In each four-byte group U is byte 0 and V is byte 2.
                    const int offset = 4 * pair + (plane == 1 ? 0 : 2);
                    // The expected chroma is the rounded average of the row and its partner: 10
                    // and 13 give (23 + 1) / 2 = 12. Where the partner is the row itself, (v + v +
                    // 1) / 2 is just v.
                    ASSERT_EQ(frame[written.layout.offset[plane] + chromaRow * written.layout.stride[plane] + pair],
                              (in[offset] + partner[offset] + 1) / 2)
                        << "plane " << plane << " at " << pair << "," << y;
                }
        }
    }
}

// The encoders used to halve the UYVY chroma themselves through libswscale: capture gives them the
// same planes, so recordings do not change. (Of widths that are no multiple of 16, libswscale
// rounds the last few columns down instead; those differ by one at most.)
TEST(dvrUyvyPlanesTest, HalvedChromaIsWhatLibswscaleMakesOfUyvy) {
    for (int width : {352, 48}) {
        // Both widths are multiples of 16, so libswscale's output should match exactly: 352 wide
        // gives 264 rows, and 48 wide gives 36.
        const int height = width / 4 * 3;
        const std::vector<std::uint8_t> uyvy = noise(static_cast<std::size_t>(width) * height * 2);
        const Written written = write(uyvy, width, height, true);
        // The scaler is set up through AVOptions at the same size, from UYVY to YUV420P with
        // bilinear filtering.
        SwsContext* scaler = sws_alloc_context();
        ASSERT_NE(scaler, nullptr);
        av_opt_set_int(scaler, "srcw", width, 0);
        av_opt_set_int(scaler, "srch", height, 0);
        av_opt_set_int(scaler, "dstw", width, 0);
        av_opt_set_int(scaler, "dsth", height, 0);
        av_opt_set_int(scaler, "src_format", AV_PIX_FMT_UYVY422, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_YUV420P, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
        ASSERT_GE(sws_init_context(scaler, nullptr, nullptr), 0);
        std::vector<std::uint8_t> expected(written.frame.size());
        const std::uint8_t* source[4] = {uyvy.data()};
        const int sourceStrides[4] = {width * 2};
        // The target pointers and strides come from the same layout, so libswscale's bytes land
        // where write put its own and the whole buffers can be compared.
        std::uint8_t* target[4] = {expected.data(), expected.data() + written.layout.offset[1],
                                   expected.data() + written.layout.offset[2]};
        const int targetStrides[4] = {written.layout.stride[0], written.layout.stride[1], written.layout.stride[2]};
        sws_scale(scaler, source, sourceStrides, 0, height, target, targetStrides);
        sws_freeContext(scaler);
        EXPECT_EQ(written.frame, expected) << width << "x" << height;
    }
}

TEST(dvrUyvyPlanesTest, ShortPicturesAndBuffersTooSmallForTheirPlanesAreRefused) {
    const int width = 16, height = 8;
    const std::vector<std::uint8_t> uyvy(static_cast<std::size_t>(width) * height * 2, 0x80);
    const dvrPlaneLayout layout = planes(width, height, true);
    std::vector<std::uint8_t> frame(bytesOf(layout), 0x11);
    // Input one byte short, output one byte short, and a chroma stride of 7 where 8 columns are
    // needed are each refused.
    EXPECT_FALSE(dvrUyvyPlanes::write(uyvy.data(), uyvy.size() - 1, {frame.data(), frame.size(), width, height, 9, layout}));
    EXPECT_FALSE(dvrUyvyPlanes::write(uyvy.data(), uyvy.size(), {frame.data(), frame.size() - 1, width, height, 9, layout}));
    dvrPlaneLayout narrow = layout;
    narrow.stride[1] = width / 2 - 1;
    EXPECT_FALSE(dvrUyvyPlanes::write(uyvy.data(), uyvy.size(), {frame.data(), frame.size(), width, height, 9, narrow}));
    // The frame still holds only its 0x11 filler, so every check is made before any byte is
    // written.
    EXPECT_EQ(frame, std::vector<std::uint8_t>(frame.size(), 0x11)) << "nothing written";
    // A packed buffer takes the bytes as they come, never more than it holds.
    std::vector<std::uint8_t> packed(uyvy.size() / 2, 0);
    // The packed output holds half the picture and the write still succeeds, filling exactly what
    // fits.
    EXPECT_TRUE(dvrUyvyPlanes::write(uyvy.data(), uyvy.size(), {packed.data(), packed.size(), width, height, 2, {}}));
    EXPECT_EQ(packed, std::vector<std::uint8_t>(packed.size(), 0x80));
}
