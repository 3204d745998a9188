#pragma once

#include <string>

// The main window's title: "Mirdal DVR - <customer> - <user name>", or "Not logged in" in the
// current language while nobody is.
class dvrMainWindowTitle {
public:
    static std::string compose(const std::string& customer, const std::string& userName, bool loggedIn);
    // From the global setting "customer" and the user logged in now.
    static std::string current();
};
