#pragma once

#include <string>

#include <wx/frame.h>

// A help page: a frame titled "Help", 400 x 600, with the page in an HTML view.
class dvrHelpFrame : public wxFrame {
public:
    explicit dvrHelpFrame(const std::string& pagePath);
};
