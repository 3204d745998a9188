/*
 * Sends the toolkit's log messages and failed assertions to the recorder's log, each prefixed
 * "[UI]", with the toolkit's levels mapped to the recorder's error, warning, message and verbose
 * levels.
 */
#include "ui/application/dvrToolkitLog.h"

#include <wx/debug.h>

#include "core/log/dvrLog.h"

namespace {

void onAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
              const wxString& message) {
    logWarning("[UI] Toolkit assertion %s failed in %s (%s:%d): %s\n", condition.utf8_str().data(),
               function.utf8_str().data(), file.utf8_str().data(), line, message.utf8_str().data());
}

} // namespace

void dvrToolkitLog::install() {
    // SetActiveTarget returns the previous target, which is deleted here; the toolkit keeps the
    // new one from then on.
    delete wxLog::SetActiveTarget(new dvrToolkitLog);
    wxSetAssertHandler(onAssert);
}

void dvrToolkitLog::DoLogTextAtLevel(wxLogLevel level, const wxString& message) {
    const wxScopedCharBuffer utf8 = message.utf8_str();
    const char* text = utf8.data();
    // Lower toolkit levels are more severe: fatal and error go to the error log, message, status
    // and info to the ordinary log, and debug and trace to verbose.
    if (level <= wxLOG_Error)
        logError("[UI] %s\n", text);
    else if (level == wxLOG_Warning)
        logWarning("[UI] %s\n", text);
    else if (level <= wxLOG_Info)
        logMessage("[UI] %s\n", text);
    else
        logVerbose("[UI] %s\n", text);
}
