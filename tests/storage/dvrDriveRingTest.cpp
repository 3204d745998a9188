/*
 * Checks how `dvrDriveRing` moves the write position: the byte limit a record must end within, the
 * order of pages and drives, skipping drives that have no page files or are marked unusable, and
 * clamping a stored position that lies outside the table.
 */
#include <gtest/gtest.h>

#include "storage/dvrDriveRing.h"

namespace {

// Builds a drive list rooted at "/r/<letter>", with the fourth field false for every drive.
std::vector<dvrDrive> drives(std::initializer_list<std::pair<char, std::uint32_t>> list) {
    std::vector<dvrDrive> result;
    for (auto [letter, count] : list)
        result.push_back(dvrDrive{letter, count, std::string("/r/") + letter, false});
    return result;
}

TEST(dvrDriveRing, ProductionPageFileKeepsRecordsBelowTheLimit) {
    dvrDriveRing ring(drives({{'D', 2}}));
    // A record may end exactly at 533,708,800, so one of 20,252 bytes placed 20,252 bytes before
    // the limit fits, and one more byte does not.
    EXPECT_EQ(ring.recordEndLimit(), 533708800u);
    ring.setPosition({0, 0, 533708800u - 20252});
    EXPECT_TRUE(ring.fits(20252));  // ends exactly at 533,708,800
    EXPECT_FALSE(ring.fits(20253)); // one byte more moves on
}

TEST(dvrDriveRing, WrapsOverPagesAndDrives) {
    dvrDriveRing ring(drives({{'D', 2}, {'E', 1}, {'F', 3}}));
    std::vector<std::string> visited;
    for (int i = 0; i < 7; ++i) {
        visited.push_back(std::string(1, ring.letter()) + std::to_string(ring.position().page));
        ASSERT_TRUE(ring.nextPage());
        EXPECT_EQ(ring.position().offset, 0u);
    }
    // Each drive's pages are visited in order before the next drive, the last page wraps back to
    // D0, and every step resets the offset to 0.
    EXPECT_EQ(visited, (std::vector<std::string>{"D0", "D1", "E0", "F0", "F1", "F2", "D0"}));
}

TEST(dvrDriveRing, PassesOverDrivesThatCannotBeUsed) {
    // E lists no page files, so moving on from D0 goes straight to F.
    dvrDriveRing ring(drives({{'D', 1}, {'E', 0}, {'F', 1}}));
    ASSERT_TRUE(ring.nextPage());
    EXPECT_EQ(ring.letter(), 'F'); // E has no page files
    ring.setUsable(0, false);
    ASSERT_TRUE(ring.nextPage());
    EXPECT_EQ(ring.letter(), 'F'); // D refused: F again
    // With D refused and E empty, no other drive can be reached from F.
    EXPECT_FALSE(ring.nextDrive());
    ring.setUsable(2, false);
    EXPECT_FALSE(ring.anyUsable());
    EXPECT_FALSE(ring.nextPage());
}

// A drive index outside the table becomes drive 0, keeping page 1 and offset 100 because D has two
// pages. Page 9 on E, which has only two pages, becomes page 0 at offset 0.
TEST(dvrDriveRing, StoredPositionOutsideTheTableStartsSafely) {
    dvrDriveRing ring(drives({{'D', 2}, {'E', 2}}));
    ring.setPosition({5, 1, 100});
    EXPECT_EQ(ring.position(), (dvrWritePosition{0, 1, 100}));
    ring.setPosition({1, 9, 100});
    EXPECT_EQ(ring.position(), (dvrWritePosition{1, 0, 0}));
}

} // namespace
