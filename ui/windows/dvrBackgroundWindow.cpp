#include "ui/windows/dvrBackgroundWindow.h"

#include <dlfcn.h>

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/log.h>

#include "core/application/dvrDirectoryTable.h"

namespace {

// A desktop window stays below every other window under any window manager. The toolkit has no
// word for it; GTK's own call is found in the GTK the toolkit already loaded.
void markAsDesktop(void* gtkWindow) {
    constexpr int desktopWindowHint = 7;
    using SetTypeHint = void (*)(void*, int);
    auto setTypeHint = reinterpret_cast<SetTypeHint>(dlsym(RTLD_DEFAULT, "gtk_window_set_type_hint"));
    if (setTypeHint && gtkWindow)
        setTypeHint(gtkWindow, desktopWindowHint);
}

} // namespace

dvrBackgroundWindow::dvrBackgroundWindow()
    : wxFrame(nullptr, wxID_ANY, "Mirdal DVR background", wxDefaultPosition, wxDefaultSize,
              wxFRAME_NO_TASKBAR | wxBORDER_NONE) {
    std::string path = dvrDirectoryTable::directory(dvrDirectoryTable::images) + "/background.png";
    {
        wxLogNull quiet;
        wxImage image(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
        if (image.IsOk())
            picture_ = wxBitmap(image);
    }
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    wxRect screen = wxDisplay(0u).GetGeometry();
    SetSize(screen);
    markAsDesktop(GetHandle());
    Bind(wxEVT_PAINT, &dvrBackgroundWindow::onPaint, this);
}

void dvrBackgroundWindow::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxColour(32, 48, 64)));
    dc.Clear();
    if (picture_.IsOk()) {
        wxSize size = GetClientSize();
        dc.DrawBitmap(picture_, (size.x - picture_.GetWidth()) / 2, (size.y - picture_.GetHeight()) / 2);
    }
}
