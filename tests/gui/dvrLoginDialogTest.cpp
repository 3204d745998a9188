// The login dialog in its "Add user" mode, in this process on the display of
// run-with-display.sh, typed into with xdotool as a person would.
#include <gtest/gtest.h>

#include <string>
#include <thread>


#include "core/users/dvrLoginChecker.h"
#include "core/users/dvrUserList.h"
#include "tests/gui/dvrDesktopSession.h"
#include "ui/dialogs/dvrWindowLoginPrompt.h"

namespace {

TEST(AddUserDialog, KeyboardEntryIsRefusedUntilBothPasswordsMatch) {
    dvrUserList users;
    dvrLoginChecker checker(users);
    dvrWindowLoginPrompt prompt;
    std::string login;
    std::string password;
    // The dialog runs modal on this thread; a person types on another.
    std::thread person([] {
        std::string dialog = dvrDesktopSession::waitForWindow("Add user");
        if (dialog.empty())
            return;
        // The confirmation differs: refused without a wait, both passwords cleared and the
        // focus on the password, so the login name typed stays.
        dvrDesktopSession::type(dialog, "keeper\tsecret\tsecrex\n");
        dvrDesktopSession::type(dialog, "secret\tsecret\n");
        // Still open after a minute: cancel it, so the test fails instead of hanging.
        if (!dvrDesktopSession::waitForWindowGone("Add user"))
            dvrDesktopSession::key(dialog, "Escape");
    });
    bool added = prompt.runNewUser(checker, login, password);
    person.join();
    EXPECT_TRUE(added);
    EXPECT_EQ(login, "keeper");
    EXPECT_EQ(password, "secret");
    EXPECT_EQ(checker.failures(), 1);
}

} // namespace
