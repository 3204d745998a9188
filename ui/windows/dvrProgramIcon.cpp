/*
 * Loads the program icon PNG from the icons directory and sets it on a window; when loading fails,
 * the window keeps its default icon.
 */
#include "ui/windows/dvrProgramIcon.h"

#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "core/application/dvrDirectoryTable.h"

void dvrProgramIcon::apply(wxTopLevelWindow& window) {
    std::string path = dvrDirectoryTable::directory(dvrDirectoryTable::icons) + "/mirdal.png";
    // wxLogNull keeps a missing or unreadable file from raising a wx error message.
    wxLogNull quiet;
    wxImage image(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
    if (!image.IsOk())
        return;
    wxIcon icon;
    icon.CopyFromBitmap(wxBitmap(image));
    window.SetIcon(icon);
}
