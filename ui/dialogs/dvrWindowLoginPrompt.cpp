/*
 * Shows the login dialog modally for the checker. In new-user mode the accepted login and password
 * are returned through the reference arguments, which are left unchanged on cancel.
 */
#include "ui/dialogs/dvrWindowLoginPrompt.h"

#include "ui/dialogs/dvrLoginDialog.h"

bool dvrWindowLoginPrompt::runLogin(dvrLoginChecker& checker) {
    dvrLoginDialog dialog(checker);
    return dialog.ShowModal() == wxID_OK;
}

bool dvrWindowLoginPrompt::runNewUser(dvrLoginChecker& checker, std::string& login, std::string& password) {
    dvrLoginDialog dialog(checker);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    login = dialog.login();
    password = dialog.password();
    return true;
}
