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

// Exact window titles the tests wait for; searchCommand anchors them, so a title matches only a
// window with that whole title.
const std::string notLoggedIn = "Mirdal DVR - Mirdal demo recorder - Not logged in";
const std::string administrator = "Mirdal DVR - Mirdal demo recorder - DVR Administrator";
const std::string loginTitle = "Login - Mirdal DVR";
const std::string setupTitle = "Settings";

// Gives -1 for a negative status (the process did not end within the wait) or for a process killed
// by a signal; otherwise gives the exit code.
int exitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The demo with an administrator, a user who may open the settings only, and verbose logging
// so every line the windows run shows in the log.
void prepareWithUsers(const std::string& directory) {
    dvrDesktopSession::prepareDemo(directory);
    // Opened for appending, so the demo configuration stays and these lines run after it.
    std::ofstream settings(directory + "/settings.mrd", std::ios::app);
    settings << "adduser admin secret\nadduser setter setterpw\nset user setter c_setup int 1\n";
}

// The window with the title other than the one given (a dialog that follows a box of the same
// title); empty after the wait.
std::string waitForOtherWindow(const std::string& title, const std::string& notThis) {
    // Walks the ids in the search output and takes the first non-empty one that differs from
    // notThis; the wait ends when such an id is found.
    std::string found;
    eventually([&] {
        // The title goes into the pattern unescaped, so it must contain no regular-expression
        // metacharacters and no single quotes.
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
    // Each step returns empty when its window does not appear, so the caller's assertion reports
    // the failure. alt+s asks for a login because nobody is logged in yet.
    std::string main = dvrDesktopSession::waitForWindow(notLoggedIn);
    if (main.empty())
        return "";
    dvrDesktopSession::key(main, "alt+s");
    std::string dialog = dvrDesktopSession::waitForWindow(loginTitle);
    if (dialog.empty())
        return "";
    // The tab moves from the login field to the password field, and the newline submits the
    // dialog.
    dvrDesktopSession::type(dialog, login + "\t" + password + "\n");
    (void)session;
    return dvrDesktopSession::waitForWindow(setupTitle);
}

// With the default mainmode, the main window hides while the settings window is open and comes
// back when it closes. ctrl+s saves and ctrl+w closes.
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

    // Removing the file first makes its reappearance proof of this save, not the demo's copy.
    std::filesystem::remove(directory.file("settings.mrd"));
    dvrDesktopSession::key(setup, "ctrl+s");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(directory.file("settings.mrd")); }));
    EXPECT_TRUE(eventually([&] {
        return firstLine(readFile(directory.file("settings.mrd"))) == "###### Configuration file for Mirdal DVR";
    }));

    // Closing the settings window must bring the main window back.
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

// Paths with spaces must reach the exporter and the importer whole. Import first shows a warning
// box titled like the file chooser, so the chooser is found as the other window with that title.
// The log line "run <path>" shows the full path was loaded.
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
    // Selects the proposed file name so the typed path replaces it.
    dvrDesktopSession::key(saveDialog, "ctrl+a");
    dvrDesktopSession::type(saveDialog, directory.file("out dir/My settings.mrd"));
    dvrDesktopSession::screenshot("export-typed");
    EXPECT_TRUE(dvrDesktopSession::confirmFileChooser(saveDialog, "Export settings"));
    EXPECT_TRUE(eventually([&] {
        return firstLine(readFile(directory.file("out dir/My settings.mrd"))) ==
               "###### Configuration file for Mirdal DVR";
    })) << session.log();

    dvrDesktopSession::key(setup, "alt+f i");
    std::string warning = dvrDesktopSession::waitForWindow("Import settings");
    ASSERT_FALSE(warning.empty()) << session.log();
    dvrDesktopSession::key(warning, "Return");
    // The warning box may linger after Return; excluding its id makes sure the chooser is what
    // gets the typed path.
    std::string openDialog = waitForOtherWindow("Import settings", warning);
    ASSERT_FALSE(openDialog.empty());
    dvrDesktopSession::type(openDialog, directory.file("in dir/extra cams.mrd"));
    dvrDesktopSession::screenshot("import-typed");
    EXPECT_TRUE(dvrDesktopSession::confirmFileChooser(openDialog, "Import settings"));
    EXPECT_TRUE(session.waitForLog("run " + directory.file("in dir/extra cams.mrd"))) << session.log();
    dvrDesktopSession::screenshot("setup-after-import");
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

// Three checks: a login is required before the settings open, importing needs more than c_setup,
// and the administrator cannot be removed while other users remain.
TEST(DesktopSetup, RightsGuardOpeningImportingAndUsers) {
    dvrTemporaryDirectory directory;
    prepareWithUsers(directory.path());
    dvrDesktopSession session(directory.path(), {"--no-watchdog", "--verbose"});
    std::string main = dvrDesktopSession::waitForWindow(notLoggedIn);
    ASSERT_FALSE(main.empty()) << session.log();

    // Nobody logged in: "Settings" asks, and cancelling opens nothing.
    dvrDesktopSession::key(main, "alt+s");
    std::string login = dvrDesktopSession::waitForWindow(loginTitle);
    ASSERT_FALSE(login.empty());
    dvrDesktopSession::key(login, "Escape");
    ASSERT_TRUE(dvrDesktopSession::waitForWindowGone(loginTitle));
    EXPECT_FALSE(dvrDesktopSession::hasWindow(setupTitle));
    // No openwindow line in the log proves that cancelling the login started nothing.
    EXPECT_EQ(session.log().find("[UI] openwindow setup"), std::string::npos);

    // "c_setup" alone opens the settings but imports nothing without an administrator's login.
    std::string setup = openSetupAs(session, "setter", "setterpw");
    ASSERT_FALSE(setup.empty()) << session.log();
    dvrDesktopSession::key(setup, "alt+f i");
    login = dvrDesktopSession::waitForWindow(loginTitle);
    ASSERT_FALSE(login.empty()) << session.log();
    dvrDesktopSession::key(login, "Escape");
    ASSERT_TRUE(dvrDesktopSession::waitForWindowGone(loginTitle));
    EXPECT_FALSE(dvrDesktopSession::hasWindow("Import settings"));
    EXPECT_EQ(session.log().find("Loading other settings"), std::string::npos);

    // The administrator's item asks for "c_users"; the administrator cannot be removed while
    // others exist.
    dvrDesktopSession::key(setup, "Down Down Down");
    login = dvrDesktopSession::waitForWindow(loginTitle);
    ASSERT_FALSE(login.empty()) << session.log();
    dvrDesktopSession::key(login, "ctrl+a");
    dvrDesktopSession::type(login, "admin\tsecret\n");
    ASSERT_TRUE(session.waitForLog("User admin logged in."));
    ASSERT_TRUE(dvrDesktopSession::waitForWindowGone(loginTitle));
    dvrDesktopSession::screenshot("setup-administrator-editor");
    // alt+o r asks to remove the administrator. The refusal is logged, no deluser line appears,
    // and a message box titled with the program's name has to be closed with Return.
    dvrDesktopSession::key(setup, "alt+o r");
    EXPECT_TRUE(session.waitForLog("Administrator can't be removed if other users are present!")) << session.log();
    EXPECT_EQ(session.log().find("[UI] deluser"), std::string::npos);
    std::string box = dvrDesktopSession::waitForWindow("Mirdal DVR");
    ASSERT_FALSE(box.empty());
    dvrDesktopSession::key(box, "Return");
    EXPECT_TRUE(dvrDesktopSession::waitForWindowGone("Mirdal DVR"));
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

// Lines of the log in order: each found after the one before.
bool inOrder(const std::string& log, const std::vector<std::string>& lines) {
    // Each search starts just after the previous match, so a line listed twice needs two
    // occurrences in the log. For example, "a","a" in "ab a" is found at 0 and then at 3.
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = log.find(line, at);
        if (at == std::string::npos)
            return false;
        at += line.size();
    }
    return true;
}

// Boards added through standard input join the open settings tree. Adding cameras stops and
// restarts capture after both AddCamera lines. Removing board Net closes the viewer and live
// windows and stops capture before delcard, then starts capture again.
TEST(DesktopSetup, AddsAndRemovesBoardsAndCameras) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    dvrDesktopSession session(directory.path(), {"--no-watchdog", "--verbose"});
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(notLoggedIn).empty()) << session.log();
    session.send("openwindow setup");
    std::string setup = dvrDesktopSession::waitForWindow(setupTitle);
    ASSERT_FALSE(setup.empty());
    // Boards added elsewhere join the open tree (both lines arrive in one read).
    session.send("addcard Network Network_3\naddcard Network Net");
    ASSERT_TRUE(session.waitForLog("[UI] The settings tree follows the boards, cameras and users.")) << session.log();

    // The last items: Net's "Add new camera..." and "Add new device...".
    dvrDesktopSession::key(setup, "End Up Return");
    std::string cameras = dvrDesktopSession::waitForWindow("Add camera");
    ASSERT_FALSE(cameras.empty()) << session.log();
    // Home goes to the first input; space toggles inputs 0 and 2, which become Net-1 and Net-3.
    dvrDesktopSession::key(cameras, "Home space Down Down space");
    dvrDesktopSession::screenshot("setup-add-camera");
    dvrDesktopSession::key(cameras, "alt+o");
    EXPECT_TRUE(session.waitForLog("[UI] AddCamera Net 2 Net-3")) << session.log();
    EXPECT_TRUE(session.waitForLog("[UI] start"));
    EXPECT_TRUE(inOrder(session.log(), {"[UI] AddCamera Net 0 Net-1", "[UI] AddCamera Net 2 Net-3", "[UI] stop",
                                        "[UI] start"}))
        << session.log();

    dvrDesktopSession::key(setup, "End Return");
    std::string hardware = dvrDesktopSession::waitForWindow("Select hardware");
    ASSERT_FALSE(hardware.empty()) << session.log();
    dvrDesktopSession::key(hardware, "Home Down space alt+o");
    EXPECT_TRUE(session.waitForLog("[UI] AddCard Network Network_1")) << session.log();

    // Net is four items above "Add new device..." once Network_1 and its add item are there.
    session.send("closewindow live");
    dvrDesktopSession::key(setup, "End Up Up Up Up Up Up");
    dvrDesktopSession::screenshot("setup-board-selected");
    dvrDesktopSession::key(setup, "alt+o r");
    EXPECT_TRUE(session.waitForLog("[UI] delcard Net")) << session.log();
    EXPECT_TRUE(session.waitForLog("[UI] start"));
    std::string log = session.log();
    EXPECT_TRUE(inOrder(log, {"[UI] closewindow viewer", "[UI] closewindow live", "[UI] stop", "[UI] delcard Net",
                              "[UI] start"}));
    // Waits for a "captures" line logged after the delcard line; the search starts at the delcard
    // line, and if that line is absent, the search starts at npos and finds nothing.
    EXPECT_TRUE(eventually([&] {
        std::string now = session.log();
        return now.find("captures", now.find("[UI] delcard Net")) != std::string::npos;
    }));
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

// Installing a Finnish catalogue adds a third entry to the language menu. Choosing it is logged
// and shows a message box, and the next save writes the choice to settings.mrd as "set locale fi".
TEST(DesktopSetup, TheLanguageMenuOffersTheCataloguesAndTheSavedFileNamesTheChoice) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    dvrDesktopSession::installCatalogue(directory.path(), "fi", "Settings", "Asetukset");
    dvrDesktopSession session(directory.path(), {"--no-watchdog", "--verbose"});
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(notLoggedIn).empty()) << session.log();
    session.send("openwindow setup");
    std::string setup = dvrDesktopSession::waitForWindow(setupTitle);
    ASSERT_FALSE(setup.empty());

    // System language, English, Finnish.
    dvrDesktopSession::key(setup, "alt+o l");
    dvrDesktopSession::screenshot("setup-language-menu");
    // Two Downs pass the system language and English to reach Finnish, the third entry.
    dvrDesktopSession::key(setup, "Down Down Return");
    EXPECT_TRUE(session.waitForLog("The language has been changed to")) << session.log();
    std::string box = dvrDesktopSession::waitForWindow("Mirdal DVR");
    ASSERT_FALSE(box.empty());
    dvrDesktopSession::key(box, "Return");
    ASSERT_TRUE(dvrDesktopSession::waitForWindowGone("Mirdal DVR"));

    dvrDesktopSession::key(setup, "ctrl+s");
    EXPECT_TRUE(eventually([&] {
        // The save may land after ctrl+s returns, so the file is read again until the locale line
        // appears.
        return readFile(directory.file("settings.mrd")).find("set locale fi") != std::string::npos;
    })) << readFile(directory.file("settings.mrd"));
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

} // namespace
