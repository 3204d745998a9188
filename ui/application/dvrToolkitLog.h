#pragma once

#include <wx/log.h>

// The toolkit's own messages go to the recorder's log instead of message boxes, and a failed
// toolkit assertion is logged instead of opening a modal dialog (which would stop the recorder
// in front of nobody).
class dvrToolkitLog : public wxLog {
public:
    // Installs this target and the assertion handler.
    static void install();

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& message) override;
};
