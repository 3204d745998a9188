// The setup window of the desktop recorder, driven through standard input and xdotool keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "tests/gui/dvrDesktopSession.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrShellCommand.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

const std::string notLoggedIn = "Mirdal DVR - Mirdal demo recorder - Not logged in";
const std::string administrator = "Mirdal DVR - Mirdal demo recorder - DVR Administrator";
const std::string loginTitle = "Login - Mirdal DVR";
const std::string setupTitle = "Settings";

int exitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The demo with an administrator, a user who may open the settings only, and verbose logging
// so every line the windows run shows in the log.
void prepareWithUsers(const std::string& directory) {
    dvrDesktopSession::prepareDemo(directory);
    std::ofstream settings(directory + "/settings.mrd", std::ios::app);
    settings << "adduser admin secret\nadduser setter setterpw\nset user setter c_setup int 1\n";
}

// The window with the title other than the one given (a dialog that follows a box of the same
// title); empty after the wait.
std::string waitForOtherWindow(const std::string& title, const std::string& notThis) {
    std::string found;
    eventually([&] {
        auto [status, output] = runShellCommand("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
        std::size_t start = 0;
        while (status == 0 && start < output.size()) {
            std::size_t end = output.find('\n', start);
            if (end == std::string::npos)
                end = output.size();
            std::string id = output.substr(start, end - start);
            if (!id.empty() && id != notThis) {
                found = id;
                return true;
            }
            start = end + 1;
        }
        return false;
    });
    return found;
}

// Opens the setup window from the main window's keys, logging in when asked.
std::string openSetupAs(dvrDesktopSession& session, const std::string& login, const std::string& password) {
    std::string main = dvrDesktopSession::waitForWindow(notLoggedIn);
    if (main.empty())
        return "";
    dvrDesktopSession::key(main, "alt+s");
    std::string dialog = dvrDesktopSession::waitForWindow(loginTitle);
    if (dialog.empty())
        return "";
    dvrDesktopSession::type(dialog, login + "\t" + password + "\n");
    (void)session;
    return dvrDesktopSession::waitForWindow(setupTitle);
}

TEST(DesktopSetup, OpensOverTheMainWindowSavesAndGivesTheMainWindowBack) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    dvrDesktopSession session(directory.path(), {"--no-watchdog", "--verbose"});
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(notLoggedIn).empty()) << session.log();

    session.send("openwindow setup");
    std::string setup = dvrDesktopSession::waitForWindow(setupTitle);
    ASSERT_FALSE(setup.empty()) << session.log();
    // "mainmode" 0: the main window steps aside.
    EXPECT_TRUE(dvrDesktopSession::waitForWindowGone(notLoggedIn));
    dvrDesktopSession::screenshot("setup-window");

    std::filesystem::remove(directory.file("settings.mrd"));
    dvrDesktopSession::key(setup, "ctrl+s");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(directory.file("settings.mrd")); }));
    EXPECT_TRUE(eventually([&] {
        return firstLine(readFile(directory.file("settings.mrd"))) == "###### Configuration file for Mirdal DVR";
    }));

    dvrDesktopSession::key(setup, "ctrl+w");
    EXPECT_TRUE(dvrDesktopSession::waitForWindowGone(setupTitle));
    EXPECT_FALSE(dvrDesktopSession::waitForWindow(notLoggedIn).empty());

    // "mainmode" 1: the main window stays.
    session.send("set global global mainmode int 1");
    session.send("openwindow setup");
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(setupTitle).empty());
    EXPECT_TRUE(dvrDesktopSession::hasWindow(notLoggedIn));
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

TEST(DesktopSetup, ExportAndImportKeepPathsWithBlanksWhole) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    std::filesystem::create_directories(directory.file("out dir"));
    std::filesystem::create_directories(directory.file("in dir"));
    std::ofstream(directory.file("in dir/extra cams.mrd")) << "addcard Network ExtraCams\n";
    dvrDesktopSession session(directory.path(), {"--no-watchdog", "--verbose"});
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(notLoggedIn).empty()) << session.log();
    session.send("openwindow setup");
    std::string setup = dvrDesktopSession::waitForWindow(setupTitle);
    ASSERT_FALSE(setup.empty());

    dvrDesktopSession::key(setup, "alt+f e");
    std::string saveDialog = dvrDesktopSession::waitForWindow("Export settings");
    ASSERT_FALSE(saveDialog.empty()) << session.log();
    dvrDesktopSession::key(saveDialog, "ctrl+a");
    dvrDesktopSession::type(saveDialog, directory.file("out dir/My settings.mrd"));
    dvrDesktopSession::screenshot("export-typed");
    dvrDesktopSession::key(saveDialog, "Return");
    EXPECT_TRUE(eventually([&] {
        return firstLine(readFile(directory.file("out dir/My settings.mrd"))) ==
               "###### Configuration file for Mirdal DVR";
    })) << session.log();

    dvrDesktopSession::key(setup, "alt+f i");
    std::string warning = dvrDesktopSession::waitForWindow("Import settings");
    ASSERT_FALSE(warning.empty()) << session.log();
    dvrDesktopSession::key(warning, "Return");
    std::string openDialog = waitForOtherWindow("Import settings", warning);
    ASSERT_FALSE(openDialog.empty());
    dvrDesktopSession::type(openDialog, directory.file("in dir/extra cams.mrd"));
    dvrDesktopSession::screenshot("import-typed");
    dvrDesktopSession::key(openDialog, "Return");
    EXPECT_TRUE(session.waitForLog("run " + directory.file("in dir/extra cams.mrd"))) << session.log();
    dvrDesktopSession::screenshot("setup-after-import");
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

} // namespace
