#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/core/dvrRecorderProcess.h"
#include "tests/support/core/dvrTemporaryDirectory.h"

// The desktop recorder on the test's display (run-with-display.sh), in a run directory of its
// own, driven through standard input and xdotool and judged by window titles, its log and
// screenshots.
class dvrDesktopSession {
public:
    // A run directory laid out by prepare-run-directory.sh (the demo configuration).
    static void prepareDemo(const std::string& directory);
    // "<directory>/languages/<language>/mirdal.mo" built with msgfmt, translating msgid to msgstr.
    static void installCatalogue(const std::string& directory, const std::string& language, const std::string& msgid,
                                 const std::string& msgstr);

    explicit dvrDesktopSession(const std::string& directory, std::vector<std::string> arguments = {"--no-watchdog"});
    // Ends the recorder if it still runs; a sanitizer's report on its standard error fails the test.
    ~dvrDesktopSession();

    dvrRecorderProcess& process() { return *process_; }
    const std::string& directory() const { return directory_; }
    void send(const std::string& line) { process_->send(line + "\n"); }
    std::string log() const;
    std::string output() const;

    // The id of the first window whose whole title is title; empty after the wait (a minute).
    static std::string waitForWindow(const std::string& title);
    // The newest window (X gives a client's windows rising ids) with exactly that title, once at
    // least count windows have it; 0 after the wait. Tells a message box from the progress
    // dialog under it.
    static unsigned long waitForNewestWindow(const std::string& title, std::size_t count);
    // Whether a window with exactly that title exists now.
    static bool hasWindow(const std::string& title);
    // Waits until no window has the title.
    static bool waitForWindowGone(const std::string& title);
    static std::string titleOf(const std::string& windowId);
    // Activates the window and sends the keys (xdotool key names) or types the text.
    static void key(const std::string& windowId, const std::string& keys);
    static void type(const std::string& windowId, const std::string& text);
    // Presses Return in a file chooser with that title until it closes; false if it is still open
    // after a minute. GTK's chooser ignores Return while it still checks a typed path (its button
    // greyed), and nothing shows when that check ends. Presses go only to the chooser while it is
    // the active window, never to the window under it.
    static bool confirmFileChooser(const std::string& windowId, const std::string& title);
    // Saves the screen as name.png among the test artefacts and returns its path.
    static std::string screenshot(const std::string& name);
    // The share of dark (text) pixels in a rectangle ("WxH+X+Y", from the window's lower left
    // corner) of a window, from its screenshot kept as name.png; -1 when it cannot be taken.
    static double inkShare(const std::string& windowId, const std::string& name, const std::string& area);

    // Waits until the log holds text.
    bool waitForLog(const std::string& text) const;
    // SIGTERM, then the wait status (-1 when it did not end within a minute).
    int terminate();

private:
    std::string directory_;
    std::unique_ptr<dvrRecorderProcess> process_;
};
