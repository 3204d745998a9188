#pragma once

#include <chrono>
#include <cstdint>

#include <wx/frame.h>

#include "ui/windows/dvrUpdatingWindow.h"

class wxTextCtrl;

// The "Console" window: the newest part of the log, and a "Command" field whose line runs when
// Enter is pressed, with the command's answers shown below the log.
class dvrConsoleWindow : public wxFrame, public dvrUpdatingWindow {
public:
    // How much of the log's end is shown.
    static constexpr std::size_t tailBytes = 16 * 1024;

    dvrConsoleWindow();
    void updateDisplay() override;

private:
    void onEnter(wxCommandEvent& event);
    void showLogTail();

    wxTextCtrl* log_ = nullptr;
    wxTextCtrl* answers_ = nullptr;
    wxTextCtrl* command_ = nullptr;
    std::uint64_t shownLogSize_ = UINT64_MAX;
    std::chrono::steady_clock::time_point lastLook_{};
};
