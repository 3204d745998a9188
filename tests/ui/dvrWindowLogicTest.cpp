/*
 * Checks three pieces of window logic. The first is the order in which dvrWindowSwitch opens the
 * live and viewer windows: each test drives open requests, windowGone notices and viewerOpened in
 * turn, and compares the returned step or the list of lines to post. The second is the help lookup
 * of dvrHelpPath against a fixed set of existing files. The third is how dvrUserCommand hides
 * passwords before a command line is logged.
 */
#include <gtest/gtest.h>

#include <set>

#include "ui/application/dvrUserCommand.h"
#include "ui/windows/dvrHelpPath.h"
#include "ui/windows/dvrWindowSwitch.h"

namespace {

using Step = dvrWindowSwitch::Step;
using Lines = std::vector<std::string>;

TEST(WindowSwitch, LiveWaitsForTheViewerToGoAndOpensOnce) {
    dvrWindowSwitch windows;
    // With true, the first request returns closeOther and is remembered until windowGone.
    EXPECT_EQ(windows.openLive(true), Step::closeOther);
    // A second "openwindow live" while the viewer closes adds nothing.
    EXPECT_EQ(windows.openLive(true), Step::wait);
    // When the window goes, the remembered request comes back once, as the line to post.
    EXPECT_EQ(windows.windowGone(false, false), Lines{"openwindow live"});
    // With false, the request opens at once.
    EXPECT_EQ(windows.openLive(false), Step::open);
    // Once open, nothing is waiting any more.
    EXPECT_EQ(windows.windowGone(true, false), Lines{});
}

TEST(WindowSwitch, ViewerWaitsForTheLiveWindowAndStopsWaitingOnceOpen) {
    dvrWindowSwitch windows;
    EXPECT_EQ(windows.openViewer(true), Step::closeOther);
    EXPECT_EQ(windows.openViewer(true), Step::wait);
    EXPECT_EQ(windows.windowGone(false, false), Lines{"openwindow viewer"});
    EXPECT_EQ(windows.openViewer(false), Step::open);
    // After viewerOpened the remembered viewer request is cleared. So windowGone posts nothing,
    // even with true as its second argument.
    windows.viewerOpened();
    EXPECT_EQ(windows.windowGone(false, true), Lines{});
}

TEST(WindowSwitch, NothingPendingOpensAtOnceAndPostsNothing) {
    dvrWindowSwitch windows;
    EXPECT_EQ(windows.openLive(false), Step::open);
    EXPECT_EQ(windows.openViewer(false), Step::open);
    windows.viewerOpened();
    // Nothing was remembered here, so windowGone has no line to post.
    EXPECT_EQ(windows.windowGone(false, false), Lines{});
}

TEST(HelpPath, LanguageFolderFirstThenEnglishAndNoPathsOutOfTheFolder) {
    // exists answers true only for these three paths, so each case shows which candidate find
    // settles on.
    const std::set<std::string> files = {"/h/fi_FI/mainwindow.html", "/h/en_US/mainwindow.html", "/h/en_US/setup.html"};
    auto exists = [&files](const std::string& path) { return files.count(path) > 0; };
    const struct {
        const char* language;
        const char* topic;
        const char* expected;
    } cases[] = {
        {"fi_FI", "mainwindow", "/h/fi_FI/mainwindow.html"},
        {"fi_FI", "setup", "/h/en_US/setup.html"},
        {"", "setup", "/h/en_US/setup.html"},
        {"de_DE", "missing", ""},
        {"fi_FI", "../en_US/setup", ""},
        {"fi_FI", "a/b", ""},
        {"fi_FI", "a\\b", ""},
        {"fi_FI", "..", ""},
        {"fi_FI", "", ""},
        {"../x", "setup", "/h/en_US/setup.html"},
    };
    // Traced cases. fi_FI has no setup.html, so the en_US file answers. A topic holding a slash, a
    // backslash or "..", or an empty topic, gives "" even when such a file would exist. A language
    // of "../x" still falls back to en_US.
    for (const auto& c : cases)
        EXPECT_EQ(dvrHelpPath::find("/h", c.language, c.topic, exists), c.expected) << c.language << " " << c.topic;
}

TEST(UserCommand, PasswordsAreHiddenInTheLoggedLine) {
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"AddUser jane s3cret", "AddUser jane *"},
        {"adduser  jane  two words", "adduser  jane  *"},
        {"set user jane pass string s3cret", "set user jane pass string *"},
        {"SET USER jane PASS string a b", "SET USER jane PASS string *"},
        {"set user jane name string Jane Doe", "set user jane name string Jane Doe"},
        {"set global global pass string visible", "set global global pass string visible"},
        {"adduser jane", "adduser jane"},
        {"openwindow live", "openwindow live"},
    };
    // Only the password word and what follows become one "*". The blanks before it stay, and
    // command words match in any letter case. A name field, a "global" target and a line with no
    // password are logged whole.
    for (const auto& c : cases)
        EXPECT_EQ(dvrUserCommand::forLog(c.line), c.logged) << c.line;
}

} // namespace
