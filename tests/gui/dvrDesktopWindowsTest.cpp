/*
 * Starts the recorder from a prepared demo directory and drives its main window, login dialog,
 * status bar, help and translation catalogue. It acts through keys, standard-input commands and
 * screenshots. Each step waits for a window title or a log line before going on, because the
 * program answers asynchronously. Each test ends by terminating the session and expecting exit
 * code 0. prepareWithUsers appends users to the demo settings before the start, and
 * statusBarShowsText measures ink in a screenshot region.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sys/wait.h>

#include "tests/gui/dvrDesktopSession.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

// The title changes with the login: these two titles are the same demo before and after the
// administrator logs in.
const std::string notLoggedIn = "Mirdal DVR - Mirdal demo recorder - Not logged in";
const std::string administrator = "Mirdal DVR - Mirdal demo recorder - DVR Administrator";
const std::string loginTitle = "Login - Mirdal DVR";

int exitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The demo with an administrator and a user who may only watch live pictures.
void prepareWithUsers(const std::string& directory) {
    dvrDesktopSession::prepareDemo(directory);
    // Append mode keeps the demo's settings and adds the users after them. Of guest's rights, only
    // c_live is set, to 1.
    std::ofstream settings(directory + "/settings.mrd", std::ios::app);
    settings << "adduser admin secret\nadduser guest guestpw\nset user guest c_live int 1\n";
}

TEST(DesktopWindows, KeyboardLoginBacksOffRefusesMissingRightsAndLogsOut) {
    dvrTemporaryDirectory directory;
    prepareWithUsers(directory.path());
    // The extra arguments are passed to the recorder on its command line.
    dvrDesktopSession session(directory.path(), {"--no-watchdog", "--verbose"});
    std::string main = dvrDesktopSession::waitForWindow(notLoggedIn);
    ASSERT_FALSE(main.empty()) << session.log();

    // alt+s on the main window opens the login dialog.
    dvrDesktopSession::key(main, "alt+s");
    std::string login = dvrDesktopSession::waitForWindow(loginTitle);
    ASSERT_FALSE(login.empty());
    // Tab moves from the login name to the password, and the newline submits the login.
    dvrDesktopSession::type(login, "guest\tguestpw\n");
    // guest lacks c_setup, so the login is refused with this log line.
    ASSERT_TRUE(session.waitForLog("The user guest tried to access 'c_setup' with no rights."));
    auto refused = std::chrono::steady_clock::now();
    dvrDesktopSession::screenshot("login-refused");

    // The fields stay disabled for two seconds; then the focus is back on the login name.
    ASSERT_TRUE(session.waitForLog("The login dialog takes another attempt (login field)."));
    // Allows 100 ms of slack below the two seconds the fields stay disabled.
    EXPECT_GE(std::chrono::steady_clock::now() - refused, std::chrono::milliseconds(1900));
    // Selects the name already typed, so the next text replaces it.
    dvrDesktopSession::key(login, "ctrl+a");
    dvrDesktopSession::type(login, "admin\tsecret\n");
    // The settings open in place of the main window; closing them brings it back.
    std::string settings = dvrDesktopSession::waitForWindow("Settings");
    ASSERT_FALSE(settings.empty()) << session.log();
    // The login dialog must be gone once the settings open.
    EXPECT_TRUE(dvrDesktopSession::waitForWindowGone(loginTitle));
    EXPECT_TRUE(session.waitForLog("User admin logged in."));
    // ctrl+w closes the settings, and the main window returns under the administrator's title.
    dvrDesktopSession::key(settings, "ctrl+w");
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(administrator).empty()) << session.log();

    // alt+l logs out; the title goes back to "Not logged in".
    dvrDesktopSession::key(main, "alt+l");
    EXPECT_FALSE(dvrDesktopSession::waitForWindow(notLoggedIn).empty());
    EXPECT_TRUE(session.waitForLog("User admin logged out."));
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

TEST(DesktopWindows, ClosingTheMainWindowWithTheQuitCalledOffKeepsItAndTheRefresh) {
    dvrTemporaryDirectory directory;
    prepareWithUsers(directory.path());
    dvrDesktopSession session(directory.path());
    std::string main = dvrDesktopSession::waitForWindow(notLoggedIn);
    ASSERT_FALSE(main.empty());

    // alt+F4 does not close the main window straight away; it first asks for a login.
    dvrDesktopSession::key(main, "alt+F4");
    std::string login = dvrDesktopSession::waitForWindow(loginTitle);
    ASSERT_FALSE(login.empty());
    // Escape cancels that login, which calls off the quit.
    dvrDesktopSession::key(login, "Escape");
    ASSERT_TRUE(dvrDesktopSession::waitForWindowGone(loginTitle));

    // Still there, and the refresh still runs the lines of standard input.
    session.send("set global global customer string Kept");
    EXPECT_FALSE(dvrDesktopSession::waitForWindow("Mirdal DVR - Kept - Not logged in").empty());
    // No "Exiting." in the log shows that no shutdown was started.
    EXPECT_EQ(session.log().find("Exiting."), std::string::npos);
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

// Whether the status bar shows text (lower left, where "Motion detected on: <camera>" shows) or
// none, looking for a minute at most; the last screenshot is kept as name.png.
bool statusBarShowsText(const std::string& window, const std::string& name, bool shown) {
    // A one-minute deadline; do-while takes at least one screenshot even when the deadline has
    // already passed.
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    do {
        // The region is a width-x-height-plus-offset geometry: 200 by 12 pixels, 6 pixels in from
        // the window's top left corner.
        double ink = dvrDesktopSession::inkShare(window, name, "200x12+6+6");
        // More than 2% ink counts as text, and exactly zero counts as empty. Anything in between
        // is retried until the deadline, so faint noise satisfies neither case.
        if (shown ? ink > 0.02 : ink == 0)
            return true;
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

TEST(DesktopWindows, StatusBarTellsWhileACameraRecordsMotion) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    // No simulated input moves until the test says so, and no network camera reads pictures from
    // whatever answers on the demo's snapshot port.
    std::ofstream(directory.file("settings.mrd"), std::ios::app)
        << "set board DemoCard sim_motion int 0\ndelcard NetworkCameras\ndelcard HTTPServer\n";
    // The settings appended above are read at start-up.
    dvrDesktopSession session(directory.path());
    std::string main = dvrDesktopSession::waitForWindow(notLoggedIn);
    ASSERT_FALSE(main.empty()) << session.log();
    // With motion off, the status bar must first be blank.
    EXPECT_TRUE(statusBarShowsText(main, "status-still", false));

    // Moving boxes on the first input: its camera records motion, told from its capture thread.
    session.send("set board DemoCard sim_motion int 1");
    // The status bar is only checked after the log confirms the recording.
    ASSERT_TRUE(session.waitForLog("Motion recorded on camera Entrance.")) << session.log();
    EXPECT_TRUE(statusBarShowsText(main, "status-motion", true));
    // Stopping the motion must clear the status text again.
    session.send("set board DemoCard sim_motion int 0");
    EXPECT_TRUE(statusBarShowsText(main, "status-motion-over", false));
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

TEST(DesktopWindows, HelpShowsPagesAndRefusesMissingTopicsAndPaths) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    dvrDesktopSession session(directory.path());
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(notLoggedIn).empty());

    // A known topic opens a "Help" window.
    session.send("help mainwindow");
    std::string help = dvrDesktopSession::waitForWindow("Help");
    ASSERT_FALSE(help.empty()) << session.log();
    dvrDesktopSession::screenshot("help-mainwindow");

    // An unknown topic is logged and also shown in a box, which must be dismissed before the next
    // step.
    session.send("help nosuchtopic");
    ASSERT_TRUE(session.waitForLog("No help file could be found for nosuchtopic."));
    std::string box = dvrDesktopSession::waitForWindow("Mirdal DVR");
    ASSERT_FALSE(box.empty());
    dvrDesktopSession::key(box, "Return");
    ASSERT_TRUE(dvrDesktopSession::waitForWindowGone("Mirdal DVR"));

    // A topic that climbs out with "../" is refused in the log only.
    session.send("help ../settings");
    EXPECT_TRUE(session.waitForLog("Help topic `../settings' refused"));
    // No box is shown for the refused path.
    EXPECT_FALSE(dvrDesktopSession::hasWindow("Mirdal DVR"));
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

TEST(DesktopWindows, CatalogueTranslatesTheTitleAfterSetLocale) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    // Installs a Finnish catalogue with the single translation from "Not logged in" to "Ei
    // kirjautunut".
    dvrDesktopSession::installCatalogue(directory.path(), "fi", "Not logged in", "Ei kirjautunut");
    dvrDesktopSession session(directory.path());
    // Before the locale is set, the untranslated title shows.
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(notLoggedIn).empty());

    // The locale is switched at run time, and the title must be translated without a restart.
    session.send("set locale fi_FI a b c");
    EXPECT_FALSE(dvrDesktopSession::waitForWindow("Mirdal DVR - Mirdal demo recorder - Ei kirjautunut").empty());
    session.send("savesettings saved.mrd");
    // The saved settings must keep the whole locale line, trailing words included.
    ASSERT_TRUE(eventually([&] { return readFile(directory.file("saved.mrd")).find("set locale fi_FI a b c") != std::string::npos; }));
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

} // namespace
