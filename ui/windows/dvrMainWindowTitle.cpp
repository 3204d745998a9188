/*
 * Builds the main window title from the program name, the "customer" setting and the current
 * user's display name. When nobody is logged in, a translated placeholder takes the user's place.
 */
#include "ui/windows/dvrMainWindowTitle.h"

#include "core/language/dvrTranslation.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/users/dvrUserList.h"
#include "engine/dvrApplication.h"
#include "engine/dvrCore.h"

// When loggedIn is false, userName is ignored even if it is given.
std::string dvrMainWindowTitle::compose(const std::string& customer, const std::string& userName, bool loggedIn) {
    return std::string(dvrApplication::programName) + " - " + customer + " - " +
           (loggedIn ? userName : dvrTranslation::translate("Not logged in"));
}

// A missing settings set or core gives an empty customer or no user, not a failure. The user's
// "name" setting is shown, not the login.
std::string dvrMainWindowTitle::current() {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    std::string customer = settings ? settings->getText("customer") : std::string();
    dvrCore* core = dvrCore::instance();
    dvrUserList::UserPointer user = core ? core->users().currentUser() : nullptr;
    return compose(customer, user ? user->settings().getText("name") : std::string(), user != nullptr);
}
