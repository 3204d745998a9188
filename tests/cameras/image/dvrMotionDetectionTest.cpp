/*
 * Drives dvrImage::detect on synthetic frames. Each test stores a reference picture with
 * refreshReference, then changes the capture buffer and checks the amount returned and the motion
 * map of 44 columns by 36 rows. Sensitivity A divides each cell and sensitivity B divides the
 * total. The noise filter shifts samples right, and an amount up to the tolerance counts as no
 * motion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cameras/image/dvrImage.h"

namespace {

// Parameters of one detection: sensitivity A, sensitivity B, noise filter, tolerance.
struct Parameters {
    // The defaults give a detection that is not scaled or filtered and has no tolerance.
    int sensitivityA = 1, sensitivityB = 1, noiseFilter = 0, tolerance = 0;
};

int detect(dvrImage& image, Parameters p) {
    // The first argument is the mode, and only mode 2 detects.
    return image.detect(2, p.sensitivityA, p.sensitivityB, p.noiseFilter, p.tolerance);
}

// Raises the luminance of count pixels of the 8 x 8 sample block of a cell by delta.
void changeBlock(dvrImage& image, int column, int row, int count, int delta) {
    // Cell size is the picture size shared over 44 columns and 36 rows, rounded up: 704 × 576
    // gives 16 × 16 pixel cells.
    int cellWidth = (image.width() + 43) / 44, cellHeight = (image.height() + 35) / 36;
    std::uint8_t* frame = image.captureBuffer();
    for (int i = 0; i < count; ++i) {
        // The changed pixels fill the block row by row, eight to a row from the top-left of the
        // cell, so count must stay at or below 64.
        int x = column * cellWidth + i % 8, y = row * cellHeight + i / 8;
        // Byte 2 × pixel + 1 is the luminance byte of a UYVY pixel. The addition wraps modulo 256.
        frame[(static_cast<std::size_t>(y) * image.width() + x) * 2 + 1] += static_cast<std::uint8_t>(delta);
    }
}

// The amount is the sum of luminance differences in the cell. For example, 64 × 3 = 192 for the
// block that moves, 64 × 12 / 4 = 192 with sensitivity A 4, and 192 / 16 = 12 with sensitivity B
// 16. A cell of 64 × 40 / 2 = 1280 is capped at 255, and a cell sum of 2 is dropped while 3 is
// kept.
TEST(dvrMotionDetectionTest, AmountsOnSyntheticPictures) {
    struct Case {
        const char* what;
        int changedPixels, delta;
        Parameters parameters;
        bool masked;
        // For the noise filter cases, 7 >> 3 = 0 and 8 >> 3 = 1 per pixel, so 64 pixels give 0 and
        // 64. With the tolerance, 56 / 8 = 7 is not above 7 but 64 / 8 = 8 is. A shift of 8 clears
        // every 8-bit sample.
        int amount;
    } cases[] = {
        {"identical frame", 0, 0, {}, false, 0},
        {"block moves", 64, 3, {}, false, 64 * 3},
        {"masked cell", 64, 40, {}, true, 0},
        {"sensitivity A divides the cell", 64, 12, {4, 1, 0, 0}, false, 64 * 12 / 4},
        {"sensitivity B divides the total", 64, 3, {1, 16, 0, 0}, false, 64 * 3 / 16},
        {"cell capped at 255", 64, 40, {2, 1, 0, 0}, false, 255},
        {"cell of 2 counts as nothing", 2, 1, {}, false, 0},
        {"cell of 3 counts", 3, 1, {}, false, 3},
        {"noise filter shifts each sample", 64, 7, {1, 1, 3, 0}, false, 0},
        {"noise filter shifts before summing", 64, 8, {1, 1, 3, 0}, false, 64},
        {"amount equal to the tolerance is no motion", 56, 1, {1, 8, 0, 7}, false, 0},
        {"amount above the tolerance is motion", 64, 1, {1, 8, 0, 7}, false, 8},
        {"noise filter 8 detects nothing", 64, 255, {1, 1, 8, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dvrImage image(704, 576, dvrImage::formatUYVY, 1);
        image.refreshReference();
        if (c.masked)
            image.setMaskCell(10, 5, 1);
        changeBlock(image, 10, 5, c.changedPixels, c.delta);
        EXPECT_EQ(detect(image, c.parameters), c.amount);
    }
}

// 64 pixels raised by 2 give 128, found at index 35 × 44 + 43 of the map. After a new reference
// the amount drops to 0, but the previous map still holds the 128.
TEST(dvrMotionDetectionTest, TheMotionMapHoldsTheCellAndTheLastMapIsKept) {
    dvrImage image(704, 576, dvrImage::formatUYVY, 1);
    image.refreshReference();
    changeBlock(image, 43, 35, 64, 2);
    EXPECT_EQ(detect(image, {}), 128);
    EXPECT_EQ(image.motionMap()[35 * 44 + 43], 128);
    image.refreshReference();
    EXPECT_EQ(detect(image, {}), 0);
    EXPECT_EQ(image.motionMap()[35 * 44 + 43], 0);
    EXPECT_EQ(image.previousMotionMap()[35 * 44 + 43], 128);
    EXPECT_EQ(image.detect(1, 1, 1, 0, 0), 0); // only mode 2 detects
}

TEST(dvrMotionDetectionTest, UsedGridFollowsThePictureSize) {
    struct Case {
        int width, height, columns, rows;
    } cases[] = {{720, 576, 42, 36}, {704, 576, 44, 36}, {352, 240, 44, 34}, {176, 144, 44, 36}, {10, 6, 10, 6}};
    for (const Case& c : cases) {
        dvrImage image(c.width, c.height, dvrImage::formatUYVY, 1);
        image.detect(2, 1, 1, 0, 0);
        EXPECT_EQ(image.usedColumns(), c.columns) << c.width;
        EXPECT_EQ(image.usedRows(), c.rows) << c.height;
    }
}

// Cells smaller than the 8 x 8 sample block: the block is clipped to the picture, so the last
// cells read only what is there (run under the address sanitizer to see that nothing is read
// beyond the buffers).
TEST(dvrMotionDetectionTest, SmallPicturesAreReadWithinTheirBuffers) {
    for (int format : {dvrImage::formatUYVY, dvrImage::formatRGB24, dvrImage::formatBGR24, dvrImage::formatPlanar422,
                       dvrImage::formatPlanar420}) {
        for (auto [width, height] : {std::pair{176, 144}, std::pair{64, 48}, std::pair{10, 6}, std::pair{1, 1}}) {
            dvrImage image(width, height, format, 1);
            image.refreshReference();
            // Setting every byte to 200 changes every sample, whichever byte of the format is
            // sampled.
            std::memset(image.captureBuffer(), 200, image.frameSize());
            EXPECT_GT(image.detect(2, 1, 1, 0, 0), 0) << format << " " << width << "x" << height;
            // The bottom-right cell sees the change.
            EXPECT_GT(image.motionMap()[(image.usedRows() - 1) * 44 + image.usedColumns() - 1], 0);
        }
    }
}

TEST(dvrMotionDetectionTest, FormatsWithoutASampledByteGiveNothing) {
    // Even with every byte changed, these two formats report no motion.
    for (int format : {dvrImage::formatRGB32, dvrImage::formatBottomUpBGR24}) {
        dvrImage image(64, 48, format, 1);
        image.refreshReference();
        std::memset(image.captureBuffer(), 200, image.frameSize());
        EXPECT_EQ(image.detect(2, 1, 1, 0, 0), 0) << format;
    }
}

// Planar pictures are read on their luminance plane, as UYVY is on its luminance bytes: the same
// luminance gives the same amounts and maps at every noise filter, and a change of colour alone
// gives none.
TEST(dvrMotionDetectionTest, PlanarPicturesAreReadOnTheirLuminancePlane) {
    constexpr int width = 352, height = 288;
    unsigned seed = 7;
    // A small linear congruential generator with a fixed seed gives the same pictures on every
    // run.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    std::vector<std::uint8_t> before(width * height), after(width * height);
    for (std::size_t i = 0; i < before.size(); ++i) {
        before[i] = next();
        // Most pixels stay, some change a little, some a lot.
        const std::uint8_t change = next();
        // A change byte below 128 keeps the pixel, 128 to 223 adds 0 to 8, and 224 to 255 adds the
        // byte itself, wrapping.
        after[i] = static_cast<std::uint8_t>(before[i] + (change < 128 ? 0 : change < 224 ? change % 9 : change));
    }
    auto draw = [&](dvrImage& image, const std::vector<std::uint8_t>& luma) {
        std::uint8_t* frame = image.captureBuffer();
        for (std::size_t i = 0; i < luma.size(); ++i)
            frame[image.format() == dvrImage::formatUYVY ? 2 * i + 1 : i] = luma[i];
    };
    for (int format : {dvrImage::formatPlanar422, dvrImage::formatPlanar420}) {
        for (int noiseFilter = 0; noiseFilter <= 7; ++noiseFilter) {
            SCOPED_TRACE("format " + std::to_string(format) + ", noise filter " + std::to_string(noiseFilter));
            dvrImage uyvy(width, height, dvrImage::formatUYVY, 1);
            dvrImage planar(width, height, format, 1);
            for (dvrImage* image : {&uyvy, &planar}) {
                draw(*image, before);
                // The reference is taken between the two drawings, so the change from before to
                // after is what is detected.
                image->refreshReference();
                draw(*image, after);
            }
            const int expected = detect(uyvy, {1, 1, noiseFilter, 0});
            EXPECT_EQ(detect(planar, {1, 1, noiseFilter, 0}), expected);
            EXPECT_TRUE(std::equal(uyvy.motionMap(), uyvy.motionMap() + dvrImage::gridCells, planar.motionMap()));
        }
        dvrImage image(width, height, format, 1);
        image.refreshReference();
        const dvrImage::PlaneLayout layout = image.planeLayout();
        // Only bytes from offset[1] on are changed, which is chroma alone, so no motion may be
        // found.
        std::memset(image.captureBuffer() + layout.offset[1], 90, image.frameSize() - layout.offset[1]);
        EXPECT_EQ(detect(image, {}), 0) << "colour alone, format " << format;
    }
}

} // namespace
