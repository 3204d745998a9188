#pragma once

#include <string>

#include <wx/frame.h>
#include <wx/weakref.h>

#include "ui/windows/dvrMotionWatch.h"
#include "ui/windows/dvrUpdatingWindow.h"

class dvrBackgroundWindow;
class dvrInterface;
class wxMenuItem;

// The small always-present control window: five buttons (live image, recordings, settings,
// gallery, remote connections), the login state in the title and the "Recorder" menu, the quit
// operation, and the console on F12. Every action runs a command line after the rights check.
class dvrMainWindow : public wxFrame, public dvrUpdatingWindow {
public:
    explicit dvrMainWindow(dvrInterface& manager);
    ~dvrMainWindow() override;

    // One refresh tick: the title when it changed, the log-out item, and the background window's
    // visibility.
    void refreshTick();
    void updateDisplay() override {}
    void setMotionText(const std::string& text);

private:
    void runWithRight(const char* right, const std::string& line);
    void onClose(wxCloseEvent& event);
    void onAbout(wxCommandEvent& event);
    void onQuit(wxCommandEvent& event);
    // The quit operation after the "c_quit" check; false when refused or called off.
    bool quitOperation();
    void showLoggedInUser();

    dvrInterface& manager_;
    wxMenuItem* logoutItem_ = nullptr;
    wxWeakRef<dvrBackgroundWindow> background_;
    std::string shownTitle_;
    std::string shownLogin_;
    bool shownLoggedIn_ = false;
    dvrMotionWatch motion_;
};
