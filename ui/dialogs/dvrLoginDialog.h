#pragma once

#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

class dvrLoginChecker;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// The login dialog, and in new-user mode the "Add user" dialog with a confirmation field. OK
// hands the typed texts to the checker; after a failed login the fields stay disabled for the
// checker's wait, counted by a timer so the recorder keeps running meanwhile.
class dvrLoginDialog : public wxDialog {
public:
    explicit dvrLoginDialog(dvrLoginChecker& checker);

    std::string login() const;
    std::string password() const;

private:
    void onOk(wxCommandEvent& event);
    void onWaitOver(wxTimerEvent& event);
    // The fields open again for the next attempt.
    void endWait();
    void enableFields(bool enable);
    bool newUserMode() const;

    dvrLoginChecker& checker_;
    wxTextCtrl* login_ = nullptr;
    wxTextCtrl* password_ = nullptr;
    wxTextCtrl* confirmation_ = nullptr;
    wxStaticText* error_ = nullptr;
    wxButton* ok_ = nullptr;
    wxButton* cancel_ = nullptr;
    wxTimer wait_;
    bool focusLoginAfterWait_ = false;
};
