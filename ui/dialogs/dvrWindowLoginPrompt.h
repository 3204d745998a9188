#pragma once

#include "core/users/dvrLoginPrompt.h"

// The login prompt of the desktop: the login dialog, shown modally.
class dvrWindowLoginPrompt : public dvrLoginPrompt {
public:
    bool runLogin(dvrLoginChecker& checker) override;
    bool runNewUser(dvrLoginChecker& checker, std::string& login, std::string& password) override;
};
