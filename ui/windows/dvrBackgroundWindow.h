#pragma once

#include <wx/frame.h>

// A plain window covering the desktop behind the recorder's windows (global setting
// "bgwindow"), showing the background picture of the images directory.
class dvrBackgroundWindow : public wxFrame {
public:
    dvrBackgroundWindow();

private:
    void onPaint(wxPaintEvent& event);

    wxBitmap picture_;
};
