/*
 * Checks dvrRemoteConsoleGate::refusal, which decides whether a console line sent over the remote
 * link may run for a given user. The gate needs the command's own right, and for camera commands
 * also the camera's group, looked up through a callback. Users are given single rights through
 * their settings, and the admin gets everything through makeAdmin. The table covers
 * case-insensitive keywords, unknown cameras, embedded line breaks, board and global settings,
 * dome presets, quit and a missing user.
 */
#include <gtest/gtest.h>

#include "core/settings/dvrSettingSet.h"
#include "core/users/dvrUser.h"
#include "net/remote/dvrRemoteConsoleGate.h"

namespace {

// Stands in for the camera lookup given to the gate: Gate is in group 0, Yard in group 2, and any
// other name is unknown. A command naming an unknown camera is refused.
std::optional<int> groupOf(std::string_view camera) {
    if (camera == "Gate")
        return 0;
    if (camera == "Yard")
        return 2;
    return std::nullopt;
}

TEST(dvrRemoteConsoleGateTest, EachCommandNeedsItsRightAndTheCamerasGroup) {
    dvrUser admin("admin");
    admin.makeAdmin();
    dvrUser adjuster("adjuster"); // may adjust cameras, not of group 2
    adjuster.settings().setInt("c_camadjust", 1);
    dvrUser presets("presets");
    presets.settings().setInt("c_preset", 1);
    // group2 is the setting that lets presets act on Yard, whose group is 2. The adjuster lacks
    // it, so Yard is refused to that user.
    presets.settings().setInt("group2", 1);
    dvrUser operatorUser("operator");
    operatorUser.settings().setInt("c_ptz", 1);

    struct Case {
        const char* line;
        const dvrUser* user;
        bool allowed;
    };
    // Each row pairs a line and a user with the expected decision. Lines carrying a newline or
    // carriage return are refused even for the admin, and a null user is refused even for quit.
    const Case cases[] = {
        {"set camera Gate brightness int 40", &adjuster, true},
        {"SET Camera Gate brightness int 40", &adjuster, true},
        {"set camera Yard brightness int 40", &adjuster, false},
        {"set camera Nowhere brightness int 40", &adjuster, false},
        {"set camera Gate brightness int 40", &operatorUser, false},
        {"set camera Gate domecom string /dev/sda", &adjuster, false},
        {"set camera Gate domecom string /dev/ttyS0", &admin, true},
        {"set camera Gate name string Gate\nquit", &admin, false},
        {"set camera Gate name string Gate\rx", &adjuster, false},
        {"set board Card sim_motion int 1", &adjuster, false},
        {"set global global customer string x", &admin, true},
        {"dome Yard preset goto 3", &presets, true},
        {"dome Yard preset store 3", &presets, false},
        {"dome Gate left", &operatorUser, true},
        {"dome Yard left", &operatorUser, false},
        {"quit", &operatorUser, false},
        {"savesettings /tmp/x", &adjuster, false},
        {"quit", &admin, true},
        {"quit", nullptr, false},
    };
    // refusal returns an empty string when the line may run and a reason otherwise, so only its
    // emptiness is compared.
    for (const Case& c : cases)
        EXPECT_EQ(dvrRemoteConsoleGate::refusal(c.line, c.user, groupOf).empty(), c.allowed)
            << c.line << " by " << (c.user ? c.user->login() : "nobody");
}

} // namespace
