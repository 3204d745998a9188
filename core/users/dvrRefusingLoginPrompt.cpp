/*
 * A login prompt whose two dialogs always return false, each logging a line that names the refused
 * right key or the add-user request.
 */
#include "core/users/dvrRefusingLoginPrompt.h"

#include "core/language/dvrTranslatedMessage.h"
#include "core/log/dvrLog.h"
#include "core/users/dvrLoginChecker.h"

bool dvrRefusingLoginPrompt::runLogin(dvrLoginChecker& checker) {
    std::string message = dvrTranslatedMessage::compose(
        "[CORE] No login dialog without windows: access to '%s' refused.", "%s", {checker.rightKey()});
    logMessage("%s", message.c_str());
    return false;
}

// The checker and output strings are left untouched.
bool dvrRefusingLoginPrompt::runNewUser(dvrLoginChecker&, std::string&, std::string&) {
    std::string message = dvrTranslatedMessage::compose("[CORE] No login dialog without windows: %s refused.",
                                                        "%s", {"Add user"});
    logMessage("%s", message.c_str());
    return false;
}
