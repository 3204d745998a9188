/*
 * Unit tests for four small camera helpers, each driven by a table of inputs and expected results.
 * The helpers map a codec setting number to a four-character code and check code strings, clamp
 * motion keys into per-key ranges, fill a bounded resolution table, and keep running compression,
 * recording and framerate statistics. Each test builds its own objects, so no state passes between
 * tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "cameras/dvrCameraStatistics.h"
#include "cameras/dvrCodecCode.h"
#include "cameras/dvrMotionParameters.h"
#include "cameras/dvrResolutionTable.h"

namespace {

// Settings 0 and 4 both give MPG4, and numbers without their own code (-2, 99) also give MPG4;
// only -1 gives NULL. The isValid cases expect exactly four characters, lowercase allowed, with no
// space or newline.
TEST(dvrCodecCodeTest, SettingValuesAndValidCodes) {
    struct Case {
        int codec;
        const char* code;
    } cases[] = {{0, "MPG4"}, {1, "MJPG"},  {2, "MPG1"},  {3, "MPG2"}, {4, "MPG4"},
                 {5, "THEO"}, {-1, "NULL"}, {-2, "MPG4"}, {99, "MPG4"}};
    for (const Case& c : cases)
        EXPECT_EQ(dvrCodecCode::fromSetting(c.codec), c.code) << c.codec;
    for (const char* valid : {"MPG4", "NULL", "mjpg"})
        EXPECT_TRUE(dvrCodecCode::isValid(valid)) << valid;
    for (const char* invalid : {"", "MPG", "MPG44", "MP 4", "MP\n4"})
        EXPECT_FALSE(dvrCodecCode::isValid(invalid)) << invalid;
}

TEST(dvrMotionParametersTest, EachKeyIsClampedToItsOwnRange) {
    struct Case {
        const char* key;
        int value;
        // Pointer to the Values member that the key should write, so one loop can check all four
        // fields.
        int dvrMotionParameters::Values::*field;
        int stored;
    } cases[] = {
        {"mot_sens1", 0, &dvrMotionParameters::Values::sensitivityA, 1},
        {"MOT_SENS1", 20, &dvrMotionParameters::Values::sensitivityA, 16},
        {"mot_sens2", 33, &dvrMotionParameters::Values::sensitivityB, 32},
        {"mot_edge", 2, &dvrMotionParameters::Values::noiseFilter, 3},
        {"mot_edge", 8, &dvrMotionParameters::Values::noiseFilter, 7},
        {"mot_tol", 64, &dvrMotionParameters::Values::tolerance, 64},
        {"mot_tol", -100, &dvrMotionParameters::Values::tolerance, 1},
    };
    // Traced from the table: sensitivityA is kept in 1..16, sensitivityB is capped at 32,
    // noiseFilter is kept in 3..7 and tolerance in 1..64. MOT_SENS1 shows that keys match in any
    // case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.value));
        dvrMotionParameters parameters;
        EXPECT_TRUE(parameters.set(c.key, c.value));
        dvrMotionParameters::Values values = parameters.values();
        EXPECT_EQ(values.*c.field, c.stored);
        // The other three keep their defaults.
        dvrMotionParameters::Values defaults;
        // Each comparison adds 0 or 1, so changed counts the fields that differ from a
        // default-built Values. The check is at most one because a clamped value may equal its
        // default.
        int changed = (values.sensitivityA != defaults.sensitivityA) +
                      (values.sensitivityB != defaults.sensitivityB) +
                      (values.noiseFilter != defaults.noiseFilter) + (values.tolerance != defaults.tolerance);
        EXPECT_LE(changed, 1);
    }
    dvrMotionParameters parameters;
    // Keys other than the four motion keys are refused.
    EXPECT_FALSE(parameters.set("framerate", 5));
}

// Sides of zero, below zero or above maximumSide are refused, and once maximumEntries (16) sizes
// are held, further adds are refused.
TEST(dvrResolutionTableTest, HoldsSixteenSensibleSizes) {
    dvrResolutionTable table;
    EXPECT_FALSE(table.add(0, 288));
    EXPECT_FALSE(table.add(352, -1));
    EXPECT_FALSE(table.add(dvrResolutionTable::maximumSide + 1, 288));
    // Entry n is 16*(n+1) wide, so the last entry, index 15, is 256 wide.
    for (int entry = 0; entry < dvrResolutionTable::maximumEntries; ++entry)
        EXPECT_TRUE(table.add(16 * (entry + 1), 16));
    EXPECT_FALSE(table.add(704, 576));
    EXPECT_EQ(table.count(), 16);
    EXPECT_EQ(table.at(15)->width, 256);
    // at gives a null result for indexes outside 0..count-1.
    EXPECT_FALSE(table.at(16));
    EXPECT_FALSE(table.at(-1));
}

TEST(dvrCameraStatisticsTest, AverageSizeMovesATwentiethTowardsEachFrame) {
    dvrCameraStatistics statistics;
    statistics.addCompressedSize(2000);
    EXPECT_EQ(statistics.lastCompressedSize(), 2000);
    // The first size of 2000 moves the average from 0 by a twentieth, to 100.
    EXPECT_EQ(statistics.averageCompressedSize(), 100);
    statistics.addCompressedSize(100);
    // The new size weighs 1/20 and the old average 19/20: (100 + 19*100)/20 = 100.
    EXPECT_EQ(statistics.averageCompressedSize(), (100 + 19 * 100) / 20);
    // A negative size is stored as 0.
    statistics.addCompressedSize(-5);
    EXPECT_EQ(statistics.lastCompressedSize(), 0);
    // A huge frame must not overflow the average.
    statistics.addCompressedSize(2000000000);
    EXPECT_GT(statistics.averageCompressedSize(), 0);

    EXPECT_EQ(statistics.recordedPercent(), 0); // nothing grabbed yet
    for (int frame = 0; frame < 3; ++frame)
        statistics.countGrabbed(0);
    statistics.countRecorded();
    // One recorded frame out of three grabbed frames gives 33 percent, with the fraction dropped.
    EXPECT_EQ(statistics.recordedPercent(), 33);
    statistics.setMeasuredFramerate(12.5f);
    EXPECT_FLOAT_EQ(statistics.measuredFramerate(), 12.5f);
    statistics.setMeasuredFramerate(-1.0f);
    // A negative framerate is stored as 0.
    EXPECT_FLOAT_EQ(statistics.measuredFramerate(), 0.0f);
    statistics.setLastMotion(17);
    EXPECT_EQ(statistics.lastMotion(), 17);
    // clear resets both the grab count and the average.
    statistics.clear();
    EXPECT_EQ(statistics.framesGrabbed(), 0);
    EXPECT_EQ(statistics.averageCompressedSize(), 0);
}

} // namespace
