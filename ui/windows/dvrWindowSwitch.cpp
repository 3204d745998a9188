/*
 * Decides each step of switching between the live window and the viewer from four flags: a reopen
 * request and a closing mark for each window.
 */
#include "ui/windows/dvrWindowSwitch.h"

dvrWindowSwitch::Step dvrWindowSwitch::openLive(bool viewerExists) {
    reopenLive_ = true;
    if (viewerExists) {
        if (viewerClosing_)
            return Step::wait;
        viewerClosing_ = true;
        return Step::closeOther;
    }
    // With no viewer, live opens at once, so its reopen request is dropped here, while openViewer
    // leaves reopenViewer_ set until viewerOpened is called.
    reopenLive_ = false;
    return Step::open;
}

dvrWindowSwitch::Step dvrWindowSwitch::openViewer(bool liveExists) {
    reopenViewer_ = true;
    if (liveExists) {
        if (liveClosing_)
            return Step::wait;
        liveClosing_ = true;
        return Step::closeOther;
    }
    return Step::open;
}

std::vector<std::string> dvrWindowSwitch::windowGone(bool liveExists, bool viewerExists) {
    std::vector<std::string> lines;
    if (!liveExists && reopenViewer_) {
        liveClosing_ = false;
        lines.push_back("openwindow viewer");
    }
    if (!viewerExists && reopenLive_) {
        viewerClosing_ = false;
        lines.push_back("openwindow live");
    }
    return lines;
}
