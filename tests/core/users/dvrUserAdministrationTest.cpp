/*
 * Tests dvrUserAdministration, which adds and removes users by running commands on the console
 * that dvrUserList registered. Both actions need the c_users right, asked for through a
 * dvrLoginPrompt when missing. Refusals are reported through a dvrUserInterface. ScriptedPrompt
 * and RecordingUserInterface answer from fields each test sets and record what was shown. The
 * fixture adds root as the first user, so root holds every right.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console/dvrConsole.h"
#include "core/dialog/dvrUserInterface.h"
#include "core/settings/dvrSettingLines.h"
#include "core/users/dvrLoginChecker.h"
#include "core/users/dvrLoginPrompt.h"
#include "core/users/dvrUserAdministration.h"
#include "core/users/dvrUserList.h"
#include "tests/support/core/dvrCapturedLog.h"

namespace {

// The person at the screen: logs in as given, types the new user's fields as given, or cancels
// when a dialog has nothing to type.
class ScriptedPrompt : public dvrLoginPrompt {
public:
    // An empty login acts as a cancelled dialog, and the checker is not called at all.
    bool runLogin(dvrLoginChecker& checker) override {
        ++loginsShown;
        return !login.empty() && checker.check(login, password);
    }
    // Each triple is offered in order. The checker's error text for each refused one is collected,
    // and the outputs are filled only from the first accepted triple.
    bool runNewUser(dvrLoginChecker& checker, std::string& newLogin, std::string& newPassword) override {
        for (const auto& fields : newUsers) {
            if (checker.checkNewUser(fields[0], fields[1], fields[2])) {
                newLogin = fields[0];
                newPassword = fields[1];
                return true;
            }
            errors.push_back(checker.errorText());
        }
        return false;
    }

    std::string login;
    std::string password;
    std::vector<std::vector<std::string>> newUsers; // login, password, confirmation
    std::vector<std::string> errors;
    int loginsShown = 0;
};

class RecordingUserInterface : public dvrUserInterface {
public:
    void showMessage(const std::string& title, const std::string& text, Icon) override {
        messages.push_back(title + ": " + text);
    }
    // Every question is answered with the answer the caller marked as safe.
    Answer ask(const std::string&, const std::string&, Buttons, Answer safeAnswer) override {
        return safeAnswer;
    }
    std::optional<ChosenFile> chooseFile(const std::string&, const std::string&, bool) override {
        return std::nullopt;
    }
    std::vector<int> chooseItems(const std::string&, const std::vector<std::string>&, const std::vector<int>&) override {
        return {};
    }
    void beginProgress(const std::string&, const std::string&) override {}
    void updateProgress(int) override {}
    void endProgress() override {}

    std::vector<std::string> messages;
};

class dvrUserAdministrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        console = dvrConsole::create();
        users.registerCommands(*console);
        console->run("AddUser root secret");
    }
    // The "user" scope handler is cleared and the console destroyed, so the next test's create and
    // registerCommands start from nothing.
    void TearDown() override {
        dvrSettingLines::setScopeHandler("user", nullptr);
        dvrConsole::destroy();
    }

    void logInAsRoot() { users.setCurrentUser(users.findUser("root")); }

    dvrCapturedLog log;
    dvrUserList users;
    dvrConsole* console = nullptr;
    ScriptedPrompt prompt;
    RecordingUserInterface userInterface;
};

// On the first call nobody is logged in and the prompt cancels, so no user is added. On the second
// call root logs in. "d" is too short and the mismatched confirmation is refused, then "pass"
// (four characters, the minimum) is accepted. The new user is stored with a scrambled password and
// no rights.
TEST_F(dvrUserAdministrationTest, AddingAUserNeedsTheUserRightAndACheckedDialog) {
    dvrUserAdministration administration(users, *console);
    prompt.newUsers = {{"dave", "passwords", "passwords"}};
    EXPECT_FALSE(administration.addUser(prompt)); // nobody logged in, login cancelled
    EXPECT_EQ(prompt.loginsShown, 1);
    EXPECT_EQ(users.findUser("dave"), nullptr);

    prompt.login = "root";
    prompt.password = "secret";
    prompt.newUsers = {
        {"d", "passwords", "passwords"}, {"dave", "passwords", "other"}, {"dave", "pass", "pass"}};
    EXPECT_TRUE(administration.addUser(prompt));
    EXPECT_EQ(prompt.errors,
              (std::vector<std::string>{"Error: Login name is too short.", "Passwords do not match."}));
    ASSERT_NE(users.findUser("dave"), nullptr);
    EXPECT_EQ(users.findUser("dave")->password(), "]4c5d4f4f");
    EXPECT_EQ(users.findUser("dave")->right("c_live"), 0);
}

// Root cannot be removed while bob exists. The refusal is shown as a message, and root stays
// logged in. Once bob is gone, root can be removed.
TEST_F(dvrUserAdministrationTest, AdministratorStaysWhileOtherUsersExist) {
    console->run("AddUser bob a");
    logInAsRoot();
    dvrUserAdministration administration(users, *console);
    EXPECT_FALSE(administration.removeUser("root", prompt, userInterface));
    EXPECT_EQ(
        userInterface.messages,
        std::vector<std::string>{"Mirdal DVR: Administrator can't be removed if other users are present!"});
    EXPECT_EQ(users.userCount(), 2u);
    EXPECT_EQ(users.currentUser(), users.findUser("root"));

    EXPECT_TRUE(administration.removeUser("bob", prompt, userInterface));
    EXPECT_TRUE(administration.removeUser("root", prompt, userInterface));
    EXPECT_EQ(users.userCount(), 0u);
}

// Removing the logged-in root first logs it out with a log line, and shows no message.
TEST_F(dvrUserAdministrationTest, RemovingTheLoggedInUserLogsItOutFirst) {
    logInAsRoot();
    dvrUserAdministration administration(users, *console);
    EXPECT_TRUE(administration.removeUser("root", prompt, userInterface));
    EXPECT_EQ(users.currentUser(), nullptr);
    EXPECT_TRUE(log.contains("User root logged out.")) << log.all();
    EXPECT_EQ(users.userCount(), 0u);
    EXPECT_TRUE(userInterface.messages.empty());
}

// With nobody logged in, the prompt shown once cancels, and both users remain.
TEST_F(dvrUserAdministrationTest, RemovingNeedsTheUserRight) {
    console->run("AddUser bob a");
    dvrUserAdministration administration(users, *console);
    EXPECT_FALSE(administration.removeUser("bob", prompt, userInterface));
    EXPECT_EQ(prompt.loginsShown, 1);
    EXPECT_EQ(users.userCount(), 2u);
}

} // namespace
