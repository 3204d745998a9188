#pragma once

#include <string>
#include <vector>

// Switching between the live window and the record viewer: only one of the two is open at a
// time. Opening one while the other exists closes the other first; the first one opens when the
// other is gone. The flags live here, without windows, so the rules are plain to test.
class dvrWindowSwitch {
public:
    enum class Step {
        // Open (or show) the asked window now.
        open,
        // Close the other window; the asked one opens once it is gone. The command fails.
        closeOther,
        // The other window is already closing; nothing more to do. The command fails.
        wait,
    };

    Step openLive(bool viewerExists);
    Step openViewer(bool liveExists);
    // The viewer was opened or shown: no reopening pending any more.
    void viewerOpened() { reopenViewer_ = false; }
    // A watched window is gone: the command lines to post so the waiting window opens.
    std::vector<std::string> windowGone(bool liveExists, bool viewerExists);

private:
    bool reopenLive_ = false;
    bool viewerClosing_ = false;
    bool reopenViewer_ = false;
    bool liveClosing_ = false;
};
