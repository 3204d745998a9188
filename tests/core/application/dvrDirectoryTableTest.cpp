/*
 * Checks that dvrDirectoryTable maps entry numbers to paths built from the start directory, and
 * that setting a new start directory recomputes them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/application/dvrDirectoryTable.h"

namespace {

TEST(dvrDirectoryTableTest, TemplatesStartFromTheWorkingDirectoryAtStart) {
    // Backslashes in the start directory come back as forward slashes, as every expected path
    // below shows.
    dvrDirectoryTable::setStartDirectory("C:\\dvr\\site");
    struct Case {
        int number;
        const char* expected;
    } cases[] = {
        {101, "C:/dvr/site"},
        {102, "C:/dvr/site/help"},
        {103, "C:/dvr/site/Gallery"},
        {104, "C:/dvr/site/Layouts"},
        {105, "C:/dvr/site/languages"},
        {106, "C:/dvr/site"},
        {107, ""},
        {108, "C:/dvr/site/resources/images"},
        {109, "C:/dvr/site/resources/icons"},
        {110, "C:/dvr/site/resources/buttons"},
        {111, "C:/dvr/site/resources/sounds"},
        {112, "C:/dvr/site/__poll"},
        {113, ""},
        {114, "%s:/capture"},
        {115, "%s:/capture/mrd%s.tt"},
        {0, ""},
        {-5, ""},
    };
    // Entries 114 and 115 come back as their %s templates without the start directory, and 107,
    // 113, 0 and a negative number all give an empty string.
    for (const Case& c : cases)
        EXPECT_EQ(dvrDirectoryTable::directory(c.number), c.expected) << c.number;
}

TEST(dvrDirectoryTableTest, EntriesAreComputedOncePerRun) {
    dvrDirectoryTable::setStartDirectory("/first");
    EXPECT_EQ(dvrDirectoryTable::directory(102), "/first/help");
    // The working directory may change later; the table keeps what it computed.
    EXPECT_EQ(dvrDirectoryTable::directory(102), "/first/help");
    // Setting the start directory again is what refreshes the stored entry, so /second/help
    // replaces /first/help.
    dvrDirectoryTable::setStartDirectory("/second");
    EXPECT_EQ(dvrDirectoryTable::directory(102), "/second/help");
}

} // namespace
