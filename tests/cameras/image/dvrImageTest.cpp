/*
 * Checks dvrImage as a container. Construction limits bad sizes, formats and ring counts, and the
 * capture buffer starts black. Buffer numbers lead to the ring and to the named buffers. The
 * compressed buffer grows on request but refuses sizes past its limits. The zone mask is saved and
 * loaded as letter texts, and the motion map can be packed and tested against zone one.
 */
#include <gtest/gtest.h>

#include <string>

#include "cameras/image/dvrImage.h"

namespace {

TEST(dvrImageTest, ConstructionBoundsAndBlackCaptureBuffer) {
    struct Case {
        int width, height, format, ring;
        // The expected values show the limits: a ring of 1 or -1 becomes 2 and 40 becomes 16, a
        // width or height below 1 becomes 1, as does a width of 100000, and format 99 falls back
        // to 2. Bytes per pixel are 2 for formats 2 and 8, 3 for formats 3, 7 and 10, and 4 for
        // format 4.
        int expectedWidth, expectedHeight, expectedFormat, expectedRing, bytesPerPixel;
    } cases[] = {
        {352, 288, 2, 1, 352, 288, 2, 2, 2},   {640, 480, 3, 3, 640, 480, 3, 3, 3},
        {64, 48, 4, 40, 64, 48, 4, 16, 4},     {64, 48, 7, 2, 64, 48, 7, 2, 3},
        {64, 48, 10, 2, 64, 48, 10, 2, 3},     {64, 48, 8, 2, 64, 48, 8, 2, 2},
        {0, -5, 99, -1, 1, 1, 2, 2, 2},        {100000, 48, 3, 2, 1, 48, 3, 2, 3},
    };
    for (const Case& c : cases) {
        dvrImage image(c.width, c.height, c.format, c.ring);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " format " + std::to_string(c.format));
        EXPECT_EQ(image.width(), c.expectedWidth);
        EXPECT_EQ(image.height(), c.expectedHeight);
        EXPECT_EQ(image.format(), c.expectedFormat);
        EXPECT_EQ(image.ringCount(), c.expectedRing);
        EXPECT_EQ(image.bytesPerPixel(), c.bytesPerPixel);
        // Frame size is width times height times bytes per pixel, e.g. 352 × 288 × 2 = 202752
        // bytes for the first case.
        EXPECT_EQ(image.frameSize(), static_cast<std::size_t>(c.expectedWidth) * c.expectedHeight * c.bytesPerPixel);
    }
    dvrImage uyvy(4, 2, 2, 1);
    const std::uint8_t* black = uyvy.captureBuffer();
    // A black UYVY frame alternates a neutral chroma byte 0x80 with a luminance byte 0x00, so the
    // loop checks the bytes in pairs.
    for (std::size_t i = 0; i < uyvy.frameSize(); i += 2) {
        EXPECT_EQ(black[i], 0x80);
        EXPECT_EQ(black[i + 1], 0x00);
    }
    // Planar pictures start black too: luminance 0, every chroma sample neutral.
    for (int format : {dvrImage::formatPlanar420, dvrImage::formatPlanar422}) {
        dvrImage planar(6, 5, format, 1);
        // offset[1] is where the luminance plane ends and the chroma samples begin, which splits
        // the expected 0x00 bytes from the 0x80 ones.
        const dvrImage::PlaneLayout layout = planar.planeLayout();
        const std::uint8_t* samples = planar.captureBuffer();
        for (std::size_t i = 0; i < planar.frameSize(); ++i)
            ASSERT_EQ(samples[i], i < layout.offset[1] ? 0x00 : 0x80) << "format " << format << " byte " << i;
    }
}

// Buffer 0 is the capture buffer. Numbers outside the ring, such as 7 and -1, fall back to it,
// while 12 gives the same buffer as 2. The numbers 99 to 102, 200 and 201 name the compressed
// buffer, the two motion maps, the packed motion and the two work buffers.
TEST(dvrImageTest, BufferNumbers) {
    dvrImage image(32, 16, 2, 3);
    EXPECT_EQ(image.buffer(0), image.captureBuffer());
    EXPECT_NE(image.buffer(1), image.captureBuffer());
    EXPECT_EQ(image.buffer(12), image.buffer(2));
    EXPECT_EQ(image.buffer(7), image.captureBuffer()); // no such ring buffer
    EXPECT_EQ(image.buffer(-1), image.captureBuffer());
    EXPECT_EQ(image.buffer(99), image.compressedBuffer());
    EXPECT_EQ(image.buffer(100), image.motionMap());
    EXPECT_EQ(image.buffer(101), image.previousMotionMap());
    EXPECT_EQ(image.buffer(102), image.packedMotion());
    EXPECT_EQ(image.buffer(200), image.workBuffer(false));
    EXPECT_EQ(image.buffer(201), image.workBuffer(true));
}

// A refused size leaves both the stored size and the key-frame flag as the last accepted call set
// them.
TEST(dvrImageTest, CompressedSizeNeverExceedsTheBuffer) {
    dvrImage image(32, 16, 2, 1);
    EXPECT_TRUE(image.setCompressed(1000, true));
    EXPECT_EQ(image.compressedSize(), 1000u);
    EXPECT_TRUE(image.isKeyFrame());
    EXPECT_TRUE(image.setCompressed(dvrImage::compressedCapacity, false));
    EXPECT_FALSE(image.setCompressed(dvrImage::compressedCapacity + 1, true));
    EXPECT_EQ(image.compressedSize(), dvrImage::compressedCapacity);
    EXPECT_FALSE(image.isKeyFrame());

    // The room grows for frames that arrive larger, up to its limit, and never shrinks.
    const std::size_t large = dvrImage::compressedCapacity + 1;
    // Asking for less room than there is keeps the room at compressedCapacity, because the room
    // never shrinks.
    EXPECT_TRUE(image.reserveCompressed(1000));
    EXPECT_EQ(image.compressedRoom(), dvrImage::compressedCapacity);
    ASSERT_TRUE(image.reserveCompressed(large));
    EXPECT_GE(image.compressedRoom(), large);
    // Writing the last byte shows that the grown room is real memory and can be written.
    image.compressedBuffer()[large - 1] = 0x5a;
    EXPECT_TRUE(image.setCompressed(large, true));
    EXPECT_FALSE(image.reserveCompressed(dvrImage::largestCompressedFrame + 1));
    EXPECT_EQ(image.compressedSize(), large) << "a refused room changes nothing";
    ASSERT_TRUE(image.reserveCompressed(dvrImage::largestCompressedFrame));
    EXPECT_EQ(image.compressedRoom(), dvrImage::largestCompressedFrame);
    image.compressedBuffer()[dvrImage::largestCompressedFrame - 1] = 0x5a;
    EXPECT_TRUE(image.setCompressed(dvrImage::largestCompressedFrame, true));
    EXPECT_FALSE(image.setCompressed(dvrImage::largestCompressedFrame + 1, true));
    // After growing to largestCompressedFrame, a smaller request again leaves the room as it is.
    EXPECT_TRUE(image.reserveCompressed(1000));
    EXPECT_EQ(image.compressedRoom(), dvrImage::largestCompressedFrame);
}

// The mask is a 44 × 36 grid: column 44 and column -1 lie outside it, and values above 8 are
// stored as 8.
TEST(dvrImageTest, MaskTextsRoundTripAndRefuseWrongLengths) {
    dvrImage image(352, 288, 2, 1);
    image.setMaskCell(0, 0, 1);
    image.setMaskCell(43, 35, 12); // stored as 8
    image.setMaskCell(44, 0, 1);   // outside: ignored
    image.setMaskCell(-1, 3, 1);
    image.setMaskCell(5, 7, 3);
    EXPECT_EQ(image.maskCell(43, 35), 8);

    // Each text is 264 letters, which is 44 cells for each of 6 rows, so parts 0 to 5 cover all 36
    // rows. The letter 'A' stands for 0, 'B' for 1, 'D' for 3 and 'I' for 8.
    std::string part0 = image.saveMaskRows(0);
    ASSERT_EQ(part0.size(), dvrImage::maskTextLength);
    EXPECT_EQ(part0[0], 'B');
    EXPECT_EQ(part0.find_first_not_of('A', 1), std::string::npos); // cell (5, 7) is in part 1
    // Cell (5, 7) is in part 1, which holds rows 6 to 11. Row 7 is the second row of that part, so
    // the index is 44 × 1 + 5 = 49.
    EXPECT_EQ(image.saveMaskRows(1)[44 * 1 + 5], 'D');
    // The last letter of part 5 is cell (43, 35), stored as 8.
    EXPECT_EQ(image.saveMaskRows(5).back(), 'I');

    dvrImage copy(352, 288, 2, 1);
    for (int part = 0; part < dvrImage::maskParts; ++part)
        EXPECT_TRUE(copy.loadMaskRows(part, image.saveMaskRows(part)));
    for (int part = 0; part < dvrImage::maskParts; ++part)
        EXPECT_EQ(copy.saveMaskRows(part), image.saveMaskRows(part));

    // Texts of 263 or 265 letters and part 6 are refused, and a refused load leaves the mask as it
    // was, as the next check shows.
    EXPECT_FALSE(copy.loadMaskRows(0, std::string(263, 'C')));
    EXPECT_FALSE(copy.loadMaskRows(0, std::string(265, 'C')));
    EXPECT_FALSE(copy.loadMaskRows(6, std::string(264, 'C')));
    EXPECT_EQ(copy.maskCell(0, 0), 1);
    EXPECT_TRUE(copy.loadMaskRows(0, std::string(264, 'z'))); // out-of-range letters are limited
    EXPECT_EQ(copy.maskCell(3, 3), 8);
}

// With the repeating values 0, 9, 10, 11, 255, 3, only cells 3 and 4 of each six are above 10.
// Cell i becomes bit i of the first byte, which gives 0b00011000. When unpacked, every kept cell
// reads 11.
TEST(dvrImageTest, PackingKeepsOnlyCellsAboveTen) {
    dvrImage image(352, 288, 2, 1);
    std::uint8_t* map = image.buffer(dvrImage::motionMapNumber);
    const int values[] = {0, 9, 10, 11, 255, 3};
    for (int i = 0; i < dvrImage::gridCells; ++i)
        map[i] = static_cast<std::uint8_t>(values[i % 6]);
    image.pack();
    EXPECT_EQ(image.packedMotion()[0], 0b00011000); // cells 3 and 4
    const std::uint8_t* unpacked = image.buffer(dvrImage::unpackedMotionMapNumber);
    for (int i = 0; i < dvrImage::gridCells; ++i)
        EXPECT_EQ(unpacked[i], values[i % 6] > 10 ? 11 : 0) << i;
}

// Only cells whose mask value is 1 count. Index 2 of the map is cell (2, 0), and a motion value of
// 10 there is enough while 9 is not. The 200 in the zone 2 cell is ignored.
TEST(dvrImageTest, MotionInZoneLooksAtZoneOneCellsOnly) {
    dvrImage image(352, 288, 2, 1);
    std::uint8_t* map = image.buffer(dvrImage::motionMapNumber);
    image.setMaskCell(2, 0, 1);
    image.setMaskCell(3, 0, 2);
    map[3] = 200; // zone 2 cell
    EXPECT_FALSE(image.motionInZone());
    map[2] = 9;
    EXPECT_FALSE(image.motionInZone());
    map[2] = 10;
    EXPECT_TRUE(image.motionInZone());
}

} // namespace
