/*
 * Opens a help page: a frame with the translated title "Help" and the program icon, holding an
 * HTML view that loads the file at pagePath.
 */
#include "ui/windows/dvrHelpFrame.h"

#include <wx/filename.h>
#include <wx/html/htmlwin.h>

#include "core/language/dvrTranslation.h"
#include "ui/windows/dvrProgramIcon.h"

dvrHelpFrame::dvrHelpFrame(const std::string& pagePath)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(dvrTranslation::translate("Help").c_str()), wxDefaultPosition,
              wxSize(400, 600)) {
    dvrProgramIcon::apply(*this);
    auto* view = new wxHtmlWindow(this);
    view->LoadFile(wxFileName(wxString::FromUTF8(pagePath.c_str())));
}
