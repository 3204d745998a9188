/*
 * Carries out the add-user and remove-user actions. Each first demands the c_users right through
 * dvrLoginChecker::checkRight. It then acts only by running console command lines, so the same
 * handlers as typed commands do the work.
 */
#include "core/users/dvrUserAdministration.h"

#include <string>

#include "core/console/dvrConsole.h"
#include "core/dialog/dvrUserInterface.h"
#include "core/language/dvrTranslation.h"
#include "core/users/dvrLoginChecker.h"
#include "core/users/dvrLoginPrompt.h"
#include "core/users/dvrUserList.h"

namespace {
constexpr const char* programName = "Mirdal DVR";
}

dvrUserAdministration::dvrUserAdministration(dvrUserList& users, dvrConsole& console)
    : users_(users), console_(console) {}

bool dvrUserAdministration::addUser(dvrLoginPrompt& prompt) {
    if (!dvrLoginChecker::checkRight(users_, prompt, "c_users"))
        return false;
    dvrLoginChecker checker(users_);
    std::string login;
    std::string password;
    if (!prompt.runNewUser(checker, login, password))
        return false;
    // Succeeds only when the console returns 1 for the AddUser line. addUserCommand returns 0 for
    // a duplicate login or a full list.
    return console_.run(dvrLoginChecker::addUserLine(login, password)) == 1;
}

bool dvrUserAdministration::removeUser(std::string_view login, dvrLoginPrompt& prompt,
                                       dvrUserInterface& userInterface) {
    if (!dvrLoginChecker::checkRight(users_, prompt, "c_users"))
        return false;
    dvrUserList::UserPointer user = users_.findUser(login);
    if (!user)
        return false;
    // An administrator may be removed only when it is the last user.
    if (user->right("admin") == 1 && users_.userCount() > 1) {
        userInterface.showMessage(
            programName,
            dvrTranslation::translate("Administrator can't be removed if other users are present!"),
            dvrUserInterface::Icon::information);
        return false;
    }
    // Logout runs before deluser, so the logout happens while the user is still in the list.
    if (users_.currentUser() == user)
        console_.run("logout");
    return console_.run("deluser " + user->login()) == 1;
}
