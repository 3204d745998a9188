/*
 * Tests the console commands that dvrUserList registers: AddUser, DelUser, DelUsers, Logout, and
 * "set/get user" setting lines. run returns 1 when a command is accepted and 0 when it is refused.
 * Command names match in any letter case. The fixture records sounds played through the list and
 * captures the log. The "user" scope handler must be cleared and the console destroyed after each
 * test. The section written by writeUserSection must run back into the same users.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/dvrConsole.h"
#include "core/settings/dvrSettingLines.h"
#include "core/users/dvrUserList.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

// Every right key a user can hold. The first user gets all of them set to 1, and later users get
// all of them set to 0.
const char* const everyRight[] = {
    "c_live",     "c_rec",       "c_setup", "c_gallery", "c_remote", "c_brdsetup", "c_brdadjust",
    "c_camsetup", "c_camadjust", "c_rules", "c_users",   "c_img",    "c_mpg",      "c_quit",
    "c_preset",   "c_ptz",       "group1",  "group2",    "group3",   "group4",     "admin",
};

class dvrUserCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        console = dvrConsole::create();
        users.registerCommands(*console);
        users.setSoundPlayer([this](const std::string& name) { sounds.push_back(name); });
    }
    void TearDown() override {
        dvrSettingLines::setScopeHandler("user", nullptr);
        dvrConsole::destroy();
    }

    dvrCapturedLog log;
    dvrUserList users;
    dvrConsole* console = nullptr;
    std::vector<std::string> sounds;
};

// The first user added becomes the administrator: it gets the name "DVR Administrator", every
// right and locked settings. The second user gets an empty name, no rights and unlocked settings.
// The password is stored scrambled in both cases.
TEST_F(dvrUserCommandsTest, FirstUserBecomesTheAdministrator) {
    ASSERT_EQ(console->run("AddUser root secret"), 1);
    auto root = users.findUser("root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->settings().getText("name"), "DVR Administrator");
    EXPECT_EQ(root->password(), "]4f595f4e5948");
    for (const char* key : everyRight)
        EXPECT_EQ(root->right(key), 1) << key;
    EXPECT_TRUE(root->settings().isLocked());

    ASSERT_EQ(console->run("adduser bob a"), 1);
    auto bob = users.findUser("bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(bob->settings().getText("name"), "");
    EXPECT_EQ(bob->password(), "]5d");
    for (const char* key : everyRight)
        EXPECT_EQ(bob->right(key), 0) << key;
    EXPECT_FALSE(bob->settings().isLocked());
}

// AddUser refuses only an exact duplicate, so "Bob" is added beside "bob". The refused command
// keeps the first password. DelUser matches ignoring case and removes the first match, so "BOB"
// removes "bob" and leaves "Bob". DelUsers returns 1 even on an empty list.
TEST_F(dvrUserCommandsTest, AddUserRefusesDuplicatesOnlyWithTheSameLetterCase) {
    EXPECT_EQ(console->run("AddUser bob a"), 1);
    EXPECT_EQ(console->run("AddUser bob b"), 0);
    EXPECT_EQ(users.findUser("bob")->password(), "]5d");
    EXPECT_EQ(console->run("AddUser Bob b"), 1);
    EXPECT_EQ(users.userCount(), 2u);

    EXPECT_EQ(console->run("DelUser BOB"), 1);
    ASSERT_EQ(users.userCount(), 1u);
    EXPECT_EQ(users.userAt(0)->login(), "Bob");
    EXPECT_EQ(console->run("DelUser nobody"), 0);
    EXPECT_EQ(console->run("DelUsers"), 1);
    EXPECT_EQ(users.userCount(), 0u);
    EXPECT_EQ(console->run("DelUsers"), 1);
}

// A 40-character login is cut to 31 characters, so adding it with one more letter is a duplicate.
// A 300-character password would scramble to 1 + 600 = 601 characters, which is over the limit, so
// nothing is added.
TEST_F(dvrUserCommandsTest, AddUserAddsNothingWhenLoginOrPasswordDoesNotFit) {
    std::string longLogin(40, 'x');
    EXPECT_EQ(console->run("AddUser " + longLogin + " a"), 1);
    EXPECT_NE(users.findUser(std::string(31, 'x')), nullptr);
    // Same login once cut: a duplicate.
    EXPECT_EQ(console->run("AddUser " + longLogin + "y a"), 0);
    // 300 characters scramble to 601.
    EXPECT_EQ(console->run("AddUser carol " + std::string(300, 'p')), 0);
    EXPECT_EQ(users.findUser("carol"), nullptr);
    EXPECT_EQ(users.userCount(), 1u);
}

// maximumUsers logins are accepted, and the next one is refused without being added.
TEST_F(dvrUserCommandsTest, AddUserStopsAt128Users) {
    for (std::size_t i = 0; i < dvrUserList::maximumUsers; ++i)
        ASSERT_EQ(console->run("AddUser user" + std::to_string(i) + " pass"), 1) << i;
    EXPECT_EQ(console->run("AddUser late pass"), 0);
    EXPECT_EQ(users.userCount(), dvrUserList::maximumUsers);
    EXPECT_EQ(users.findUser("late"), nullptr);
}

// Setting lines reach only the user whose login matches exactly. A password set this way is stored
// scrambled. Setting admin to 1 also grants c_users and locks the settings.
TEST_F(dvrUserCommandsTest, SettingLinesReachTheNamedUserOnly) {
    console->run("AddUser root secret");
    console->run("AddUser bob a");
    EXPECT_EQ(console->run("set user bob c_live int 1"), 1);
    EXPECT_EQ(console->run("set user bob pass string new password"), 1);
    EXPECT_EQ(console->run("set user Bob c_rec int 1"), 0); // names are exact
    EXPECT_EQ(console->run("set user nobody c_rec int 1"), 0);
    EXPECT_EQ(console->run("get user bob c_live"), 1);
    auto bob = users.findUser("bob");
    EXPECT_EQ(bob->right("c_live"), 1);
    EXPECT_EQ(bob->right("c_rec"), 0);
    EXPECT_EQ(bob->password(), "]52594b1c4c5d4f4f4b534e58");

    EXPECT_EQ(console->run("set user bob admin int 1"), 1);
    EXPECT_EQ(bob->right("c_users"), 1);
    EXPECT_TRUE(bob->settings().isLocked());
}

// Changing "pass" through changeText scrambles the new value as well.
TEST_F(dvrUserCommandsTest, PasswordChangedInTheEditorIsStoredScrambled) {
    console->run("AddUser root secret");
    auto root = users.findUser("root");
    ASSERT_TRUE(root->settings().changeText("pass", "a"));
    EXPECT_EQ(root->password(), "]5d");
}

// The password "]6144" already has the stored form, so it is kept as is. Writing the section,
// deleting every user and running the text back must give identical text, the same passwords and
// no log lines.
TEST_F(dvrUserCommandsTest, SavedUsersLoadBackUnchanged) {
    console->run("AddUser root secret");
    console->run("AddUser bob ]6144"); // an already scrambled password, as a saved file has it
    console->run("set user bob c_rec int 1");
    console->run("set user bob group3 int 1");
    console->run("set user bob name string Robert Smith");
    std::string saved;
    users.writeUserSection(saved);

    console->run("DelUsers");
    console->runText(saved);

    std::string reloaded;
    users.writeUserSection(reloaded);
    EXPECT_EQ(reloaded, saved);
    EXPECT_EQ(users.findUser("root")->password(), "]4f595f4e5948");
    EXPECT_EQ(users.findUser("bob")->password(), "]6144");
    EXPECT_EQ(users.findUser("bob")->settings().getText("name"), "Robert Smith");
    EXPECT_NE(saved.find("adduser root ]4f595f4e5948\n"), std::string::npos);
    EXPECT_NE(saved.find("set user root pass string ]4f595f4e5948\n"), std::string::npos);
    EXPECT_TRUE(log.messages().empty()) << log.all();
}

// Logout with nobody logged in still returns 1 but logs and plays nothing. With a user logged in,
// it logs one line, plays "logoff" and clears the current user.
TEST_F(dvrUserCommandsTest, LogoutLogsPlaysAndClearsOnlyWhenSomebodyIsLoggedIn) {
    EXPECT_EQ(console->run("Logout"), 1);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_TRUE(sounds.empty());

    console->run("AddUser root secret");
    users.setCurrentUser(users.findUser("root"));
    EXPECT_EQ(console->run("logout"), 1);
    EXPECT_EQ(users.currentUser(), nullptr);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"User root logged out."});
    EXPECT_EQ(sounds, std::vector<std::string>{"logoff"});
}

// Root still exists after bob is deleted, so the list is not empty, and with nobody logged in the
// right is refused.
TEST_F(dvrUserCommandsTest, DeletingTheLoggedInUserLogsItOut) {
    console->run("AddUser root secret");
    console->run("AddUser bob a");
    users.setCurrentUser(users.findUser("bob"));
    console->run("DelUser bob");
    EXPECT_EQ(users.currentUser(), nullptr);
    EXPECT_FALSE(users.hasRight("c_live"));
}

// After unregistering, both the commands and the setting lines are refused and reach no list.
TEST_F(dvrUserCommandsTest, UnregisteredCommandsNoLongerReachTheList) {
    users.unregisterCommands(*console);
    EXPECT_EQ(console->run("AddUser bob a"), 0);
    EXPECT_EQ(console->run("set user bob c_live int 1"), 0);
    EXPECT_EQ(users.userCount(), 0u);
}

} // namespace
