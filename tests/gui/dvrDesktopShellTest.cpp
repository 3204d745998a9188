/*
 * Runs the recorder as a separate process in a desktop session and checks what a person would see.
 * Each test prepares a temporary directory and starts a session in it. It then finds windows by
 * title, presses keys, takes screenshots and sends commands to the program's standard input.
 * Finally it checks the session log and the files the program leaves behind. The main window title
 * reads program, customer and login state, so a changed customer shows up as a new title to wait
 * for.
 */
#include <gtest/gtest.h>

#include <regex>
#include <sys/wait.h>

#include "tests/gui/dvrDesktopSession.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

namespace {

const std::string demoTitle = "Mirdal DVR - Mirdal demo recorder - Not logged in";

// Turns a wait status into the process's exit code. A negative status, or an end that was not a
// normal exit, gives -1, so any comparison with 0 fails in both cases.
int exitCode(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(DesktopShell, DemoMainWindowFollowsTheCustomerAndSignalShutsDownInOrder) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    dvrDesktopSession session(directory.path());
    std::string window = dvrDesktopSession::waitForWindow(demoTitle);
    ASSERT_FALSE(window.empty()) << session.log();
    dvrDesktopSession::screenshot("demo-main-window");

    // The customer is changed through standard input, and the main window title must follow it.
    session.send("set global global customer string Site B");
    auto sent = std::chrono::steady_clock::now();
    EXPECT_FALSE(dvrDesktopSession::waitForWindow("Mirdal DVR - Site B - Not logged in").empty());
    // Timing starts only after send returns, so the title has to change within one second of the
    // command being handed over.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(1));

    // The session must end with exit code 0.
    EXPECT_EQ(exitCode(session.terminate()), 0);
    std::string log = session.log();
    // The order of the two log lines shows the shutdown order.
    auto exiting = log.find("Exiting.");
    auto capture = log.find("Shutting down capture...");
    ASSERT_NE(exiting, std::string::npos) << log;
    // If the capture line is absent, find returns npos, the largest value, so this only orders it
    // after "Exiting." when it is present.
    EXPECT_LT(exiting, capture);
    // After the shutdown, the demo's poll file must hold "die".
    EXPECT_EQ(readFile(directory.file("__poll")), "die");
}

TEST(DesktopShell, SecondInstanceIsToldAndEndsWithFailure) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession::prepareDemo(directory.path());
    dvrDesktopSession first(directory.path());
    ASSERT_FALSE(dvrDesktopSession::waitForWindow(demoTitle).empty());

    dvrDesktopSession second(directory.path());
    // The refusal box has the bare program name as its title.
    std::string box = dvrDesktopSession::waitForWindow("Mirdal DVR");
    ASSERT_FALSE(box.empty());
    dvrDesktopSession::screenshot("second-instance");
    dvrDesktopSession::key(box, "Return");
    // Dismissing the box must end the second process within a minute, with a nonzero code.
    int status = second.process().waitForEnd(std::chrono::minutes(1));
    EXPECT_NE(exitCode(status), 0);
    EXPECT_NE(second.log().find("Another program instance is already running, aborting."), std::string::npos);
    // The first recorder goes on.
    first.send("set global global customer string Still here");
    EXPECT_FALSE(dvrDesktopSession::waitForWindow("Mirdal DVR - Still here - Not logged in").empty());
    EXPECT_EQ(exitCode(first.terminate()), 0);
}

TEST(DesktopShell, BareDirectoryShowsTheSpaceErrorAndRunsTheFirstRunTasks) {
    dvrTemporaryDirectory directory;
    dvrDesktopSession session(directory.path());

    ASSERT_TRUE(session.waitForLog("No recordings space has been properly set up!"));
    // The message box is the newest "Mirdal DVR" window, above the start-up progress dialog.
    unsigned long spaceBox = dvrDesktopSession::waitForNewestWindow("Mirdal DVR", 2);
    ASSERT_NE(spaceBox, 0u);
    dvrDesktopSession::screenshot("bare-space-error");
    dvrDesktopSession::key(std::to_string(spaceBox), "Return");

    ASSERT_TRUE(session.waitForLog("This is the first time"));
    std::string question = dvrDesktopSession::waitForWindow("Mirdal DVR");
    ASSERT_FALSE(question.empty());
    dvrDesktopSession::key(question, "Return");

    std::string list = dvrDesktopSession::waitForWindow("Select tasks to run");
    ASSERT_FALSE(list.empty()) << session.log();
    dvrDesktopSession::screenshot("bare-task-list");
    dvrDesktopSession::key(list, "Return");

    // Accepting the default task list with Return leads to a main window whose customer is
    // "Unnamed".
    ASSERT_FALSE(dvrDesktopSession::waitForWindow("Mirdal DVR - Unnamed - Not logged in").empty());
    session.send("savesettings saved.mrd");
    // Polls until the sixteenth camera name is in the file, so the file is not read while the save
    // is still under way.
    ASSERT_TRUE(eventually([&] { return readFile(directory.file("saved.mrd")).find("XeCap1_16") != std::string::npos; }));
    std::string saved = readFile(directory.file("saved.mrd"));
    EXPECT_TRUE(std::regex_search(saved, std::regex("addcard xecap XeCap1\n", std::regex::icase))) << saved;
    std::regex camera("addcamera XeCap1 [0-9]+ XeCap1_[0-9]+", std::regex::icase);
    // Counts the non-overlapping camera lines; the first-run tasks must add exactly 16 of them.
    EXPECT_EQ(std::distance(std::sregex_iterator(saved.begin(), saved.end(), camera), std::sregex_iterator()), 16);
    EXPECT_EQ(exitCode(session.terminate()), 0);
}

} // namespace
