/*
 * Checks dvrUser: the ordered setting descriptions its editor shows, labels and help taken from
 * the message catalogue, default and administrator rights, trimming of the login, how "set user"
 * command lines change values, and the exact lines written back out. Each test builds its own user
 * from a login and reads the results back through settings(), right(), password() and login().
 * Command lines go through dvrCommand::parse before applyUserSet sees them. Passwords are kept in
 * scrambled form, both when they are set and when they are written out.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/console/dvrCommand.h"
#include "core/users/dvrUser.h"
#include "tests/support/core/dvrTestCatalogue.h"

namespace {

// The twenty-one integer rights from the description table, leaving out name, pass and deflayout.
// Both rights tests walk this list, so a right key that is missing here goes unchecked by them.
const char* const everyRight[] = {
    "c_live",     "c_rec",       "c_setup", "c_gallery", "c_remote", "c_brdsetup", "c_brdadjust",
    "c_camsetup", "c_camadjust", "c_rules", "c_users",   "c_img",    "c_mpg",      "c_quit",
    "c_preset",   "c_ptz",       "group1",  "group2",    "group3",   "group4",     "admin",
};

// Compares the description set with rows entry by entry, so both the order and every field count.
// The index is streamed into each failure so the message names the row that differs.
TEST(dvrUserTest, SettingsAreDescribedInEditorOrder) {
    // One expected description. A null help asks only that some non-empty help exists, which is
    // how the name row is checked.
    struct Row {
        const char* key;
        const char* label;
        // Compared as plain numbers; the test pins their values without naming them.
        int kind;
        std::uint32_t flags;
        const char* help;
    };
    // Shared word for word by the four access-group rows.
    const char* groupHelp =
        "If a user is a member of the specified access group, he has rights to access cameras "
        "and devices restricted with that group definition.";
    // Rows with an empty key are not settings, and the last test shows they are never written out.
    // The admin row has kind 7 and an empty label, unlike the other rights.
    const Row rows[] = {
        {"name", "User name", 1, 0x20, nullptr},
        {"pass", "Password", 1, 0x120, "Password for this user."},
        {"", "Program parts", 6, 0, ""},
        {"c_live", "Live view", 4, 0x10, "The user may view live image."},
        {"c_rec", "Record viewing", 4, 0x10, "The user may view recordings."},
        {"c_setup", "Settings", 4, 0x10, "The user may change (some) settings; see below also."},
        {"c_gallery", "Gallery", 4, 0x10, "The usermay browse the gallery."},
        {"c_remote", "Remote access", 4, 0x10, "The user may connect to this computer through network."},
        {"", "Settings", 6, 0, ""},
        {"c_brdsetup", "Add/Remove hardware  *", 4, 0x10,
         "The user may add or remove devices (boards, etc.)"},
        {"c_brdadjust", "Adjust hardware", 4, 0x10,
         "The user may adjust hardware settings (eg. video standard)."},
        {"c_camsetup", "Add/Remove cameras  *", 4, 0x10, "The user may add or remove cameras."},
        {"c_camadjust", "Adjust cameras", 4, 0x10,
         "The user may adjust camera settings (contrast, brightness, etc.)"},
        {"c_rules", "Rule settings", 4, 0x10, "The user may adjust rule settings."},
        {"c_users", "User control  *", 4, 0x10, "The user may add or remove users, or modify existing ones."},
        {"", "Tasks", 6, 0, ""},
        {"c_img", "Save image", 4, 0x10,
         "The user may save still images from the live view, or the recordings."},
        {"c_mpg", "Export video", 4, 0x10, "The user may save video clips to an external file."},
        {"c_quit", "Quit program  *", 4, 0x10, "The user may quit the program, and thus stop recording."},
        {"c_preset", "Camera preset control", 4, 0x10,
         "The user may control PTZ cameras with by calling presets"},
        {"c_ptz", "Camera PTZ control", 4, 0x10, "The user may control PTZ cameras fully"},
        {"", "Group access", 6, 0, ""},
        {"", "Note! The user rights marked with a * should be granted to only the system administrators.", 8,
         0x80, ""},
        {"group1", "Access group 1", 4, 0x10, groupHelp},
        {"group2", "Access group 2", 4, 0x10, groupHelp},
        {"group3", "Access group 3", 4, 0x10, groupHelp},
        {"group4", "Access group 4", 4, 0x10, groupHelp},
        {"admin", "", 7, 0x10, ""},
        {"", "User settings", 6, 0, ""},
        {"deflayout", "Default layout", 25, 0x20,
         "Default camera window layout in record viewer and live image."},
    };
    dvrUser user("bob");
    const dvrSettingSet& settings = user.settings();
    // ASSERT rather than EXPECT, so a count mismatch stops the test before the loop can index past
    // the end of rows.
    ASSERT_EQ(settings.count(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < settings.count(); ++i) {
        const Row& row = rows[i];
        dvrSetting entry = settings.entry(i);
        EXPECT_EQ(entry.key, row.key) << i;
        EXPECT_EQ(entry.label, row.label) << i;
        EXPECT_EQ(entry.kind, row.kind) << i;
        EXPECT_EQ(entry.flags, row.flags) << i;
        // Name's help is checked only for being non-empty; every other row is compared exactly.
        if (row.help)
            EXPECT_EQ(entry.help, row.help) << i;
        else
            EXPECT_FALSE(entry.help.empty()) << i;
    }
    // Scope and object name form the "set user bob" prefix of every line written in the last test.
    EXPECT_EQ(settings.scope(), "user");
    EXPECT_EQ(settings.objectName(), "bob");
}

// The group3 label shows that the unformatted "Access group %d" text is looked up in the catalogue
// and then filled with the group number, giving "Zugriffsgruppe 3". Admin's empty label stays
// empty even with a catalogue present.
TEST(dvrUserTest, LabelsAndHelpComeFromTheCatalogue) {
    // Created before the user, whose descriptions then show the translated texts.
    dvrTestCatalogue catalogue({{"Live view", "Livebild"},
                                {"The user may view live image.", "Darf Livebilder sehen."},
                                {"Access group %d", "Zugriffsgruppe %d"}});
    dvrUser user("bob");
    // find gives the index of a key, and entry turns that index into the description.
    dvrSetting live = user.settings().entry(user.settings().find("c_live"));
    EXPECT_EQ(live.label, "Livebild");
    EXPECT_EQ(live.help, "Darf Livebilder sehen.");
    EXPECT_EQ(user.settings().entry(user.settings().find("group3")).label, "Zugriffsgruppe 3");
    EXPECT_EQ(user.settings().entry(user.settings().find("admin")).label, "");
}

// A fresh user has all rights at 0, an empty password and an unlocked set. An unknown key also
// reads as 0 rather than failing.
TEST(dvrUserTest, NewUserHasNoRightsAndAnUnlockedSet) {
    dvrUser user("bob");
    for (const char* key : everyRight)
        EXPECT_EQ(user.right(key), 0) << key;
    EXPECT_EQ(user.right("no_such_key"), 0);
    EXPECT_EQ(user.password(), "");
    EXPECT_FALSE(user.settings().isLocked());
}

// A 40-character login is cut to its first 31 characters, and the set's object name follows the
// cut login.
TEST(dvrUserTest, LoginIsKeptOnOneLineAndCutTo31Characters) {
    dvrUser longUser(std::string(40, 'x'));
    EXPECT_EQ(longUser.login(), std::string(31, 'x'));
    EXPECT_EQ(longUser.settings().objectName(), longUser.login());
    // A newline in a login would split each written "set user ..." line in two, with the second
    // line starting "quit". Only the absence of a newline is checked, not which part is kept.
    dvrUser twoLines("bob\nquit");
    EXPECT_EQ(twoLines.login().find('\n'), std::string::npos);
}

// makeAdmin sets every listed right to 1 and locks the set.
TEST(dvrUserTest, AdministratorHasEveryRightAndALockedSet) {
    dvrUser user("root");
    user.makeAdmin();
    for (const char* key : everyRight)
        EXPECT_EQ(user.right(key), 1) << key;
    EXPECT_TRUE(user.settings().isLocked());
}

// The cases run in order on one user, so each starts from what the previous one left.
TEST(dvrUserTest, SettingLinesSetValuesAndKeepPasswordsScrambled) {
    struct Case {
        const char* line;
        const char* key;
        const char* text; // the text value afterwards
        int number;       // the integer value afterwards
    };
    // The cases show several rules. Keys match regardless of case (C_LIVE). A string value keeps
    // its spaces. Non-numeric text reads as 0 through getInt. A float of 2.5 is stored as the text
    // "2.500000" and reads as the integer 2. Passwords are stored scrambled with a leading "]". An
    // empty password still gives "]". A value that already has the stored form ("]6144") is kept
    // as given, which lets the written "pass" line be read back without being scrambled twice.
    const Case cases[] = {
        {"set user bob c_live int 1", "c_live", "1", 1},
        {"set user bob C_LIVE int 0", "c_live", "0", 0},
        {"set user bob name string Robert Smith", "name", "Robert Smith", 0},
        {"set user bob pass string a", "pass", "]5d", 0},
        {"set user bob pass string two words", "pass", "]484b531c4b534e584f", 0},
        {"set user bob pass string ]6144", "pass", "]6144", 0},
        {"set user bob pass string ", "pass", "]", 0},
        {"set user bob deflayout float 2.5", "deflayout", "2.500000", 2},
    };
    dvrUser user("bob");
    for (const Case& c : cases) {
        // Every case returns 1.
        EXPECT_EQ(user.applyUserSet(dvrCommand::parse(c.line)), 1) << c.line;
        EXPECT_EQ(user.settings().getText(c.key), c.text) << c.line;
        EXPECT_EQ(user.settings().getInt(c.key), c.number) << c.line;
    }
    // Setting values, even on admin-related users, does not lock an ordinary user's set.
    EXPECT_FALSE(user.settings().isLocked());
}

// Each line returns 1 yet changes nothing. These are a right given as a double, an unknown key, a
// get instead of a set, and a password given as int or float. Afterwards c_live is still 0 and the
// password is still the one set first.
TEST(dvrUserTest, SettingLinesThatChangeNothingStillSucceed) {
    dvrUser user("bob");
    user.applyUserSet(dvrCommand::parse("set user bob pass string a"));
    for (const char* line : {"set user bob c_live double 1", "set user bob unknown int 1",
                             "get user bob c_live", "set user bob pass int 5", "set user bob pass float 5"})
        EXPECT_EQ(user.applyUserSet(dvrCommand::parse(line)), 1) << line;
    EXPECT_EQ(user.right("c_live"), 0);
    EXPECT_EQ(user.password(), "]5d");
}

// Only the value 1 makes an administrator. With 2, c_users stays 0; with 1 it becomes 1 and the
// set locks.
TEST(dvrUserTest, AdminLineMakesAnAdministratorOnlyWithValueOne) {
    dvrUser user("bob");
    user.applyUserSet(dvrCommand::parse("set user bob admin int 2"));
    EXPECT_EQ(user.right("c_users"), 0);
    user.applyUserSet(dvrCommand::parse("set user bob admin int 1"));
    EXPECT_EQ(user.right("c_users"), 1);
    EXPECT_TRUE(user.settings().isLocked());
}

// A 300-character password is refused: the call returns 0, the only 0 in these tests, and the
// earlier password is kept.
TEST(dvrUserTest, PasswordLineThatWouldNotFitKeepsTheOldPassword) {
    dvrUser user("bob");
    user.applyUserSet(dvrCommand::parse("set user bob pass string a"));
    std::string tooLong = "set user bob pass string " + std::string(300, 'p');
    EXPECT_EQ(user.applyUserSet(dvrCommand::parse(tooLong)), 0);
    EXPECT_EQ(user.password(), "]5d");
}

// The writer emits one "set user <login> <key> <type> <value>" line per writable entry, in
// description order. The empty-key header and note rows are skipped. The password appears in its
// stored form, and an unset deflayout is written as an empty string.
TEST(dvrUserTest, WritesNameTextsAndRightsButNoNote) {
    dvrUser user("bob");
    user.applyUserSet(dvrCommand::parse("set user bob pass string a"));
    user.applyUserSet(dvrCommand::parse("set user bob c_rec int 1"));
    std::string written;
    user.settings().writeSettings(written);
    std::vector<std::string> expected = {
        "set user bob name string ",     "set user bob pass string ]5d",   "set user bob c_live int 0",
        "set user bob c_rec int 1",      "set user bob c_setup int 0",     "set user bob c_gallery int 0",
        "set user bob c_remote int 0",   "set user bob c_brdsetup int 0",  "set user bob c_brdadjust int 0",
        "set user bob c_camsetup int 0", "set user bob c_camadjust int 0", "set user bob c_rules int 0",
        "set user bob c_users int 0",    "set user bob c_img int 0",       "set user bob c_mpg int 0",
        "set user bob c_quit int 0",     "set user bob c_preset int 0",    "set user bob c_ptz int 0",
        "set user bob group1 int 0",     "set user bob group2 int 0",      "set user bob group3 int 0",
        "set user bob group4 int 0",     "set user bob admin int 0",       "set user bob deflayout string ",
    };
    std::string expectedText;
    // Every line ends with a newline, the last one included.
    for (const std::string& line : expected)
        expectedText += line + "\n";
    EXPECT_EQ(written, expectedText);
}

} // namespace
