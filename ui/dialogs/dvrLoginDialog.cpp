/*
 * Builds the login dialog, or the add-user dialog with a confirmation field, and passes each OK to
 * the checker. A failed attempt shows the checker's failure text, disables the fields and starts a
 * one-shot timer for the checker's wait. When the timer ends, endWait clears the passwords and
 * opens the fields again. Nothing blocks during the wait, so the modal loop keeps running. login()
 * and password() read the fields after ShowModal returns.
 */
#include "ui/dialogs/dvrLoginDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/users/dvrLoginChecker.h"
#include "engine/dvrApplication.h"

namespace {

wxString tr(const char* text) { return wxString::FromUTF8(dvrTranslation::translate(text).c_str()); }

wxString dialogTitle(const dvrLoginChecker& checker) {
    if (checker.mode() == dvrLoginChecker::Mode::newUser)
        return tr("Add user");
    return wxString::FromUTF8(
        dvrTranslatedMessage::compose("Login - %s", "%s", {dvrApplication::programName}).c_str());
}

} // namespace

dvrLoginDialog::dvrLoginDialog(dvrLoginChecker& checker)
    : wxDialog(nullptr, wxID_ANY, dialogTitle(checker)), checker_(checker), wait_(this) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const char* message = newUserMode()
                              ? "Enter the desired User ID (2 to 30 letters)\nEnter the password twice for confirmation."
                              : "Please log in to continue. You may also cancel.";
    sizer->Add(new wxStaticText(this, wxID_ANY, tr(message)), 0, wxALL, 8);

    // Two columns, labels and fields, with gaps of 4 (vertical) and 8 (horizontal). Only the field
    // column stretches with the dialog.
    auto* fields = new wxFlexGridSizer(2, 4, 8);
    fields->AddGrowableCol(1);
    auto addField = [&](const char* label, long style) {
        fields->Add(new wxStaticText(this, wxID_ANY, tr(label)), 0, wxALIGN_CENTER_VERTICAL);
        // wxTE_PROCESS_ENTER makes Enter send a text-enter event, which is bound to onOk below.
        auto* field = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(200, -1),
                                     style | wxTE_PROCESS_ENTER);
        fields->Add(field, 1, wxEXPAND);
        return field;
    };
    login_ = addField("Login name", 0);
    password_ = addField("Password", wxTE_PASSWORD);
    if (newUserMode())
        confirmation_ = addField("Confirm password", wxTE_PASSWORD);
    sizer->Add(fields, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);

    error_ = new wxStaticText(this, wxID_ANY, wxString());
    sizer->Add(error_, 0, wxEXPAND | wxALL, 8);

    auto* buttons = new wxStdDialogButtonSizer;
    ok_ = new wxButton(this, wxID_OK);
    cancel_ = new wxButton(this, wxID_CANCEL);
    buttons->AddButton(ok_);
    buttons->AddButton(cancel_);
    buttons->Realize();
    sizer->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(sizer);
    CentreOnScreen();
    ok_->SetDefault();
    login_->SetFocus();

    Bind(wxEVT_BUTTON, &dvrLoginDialog::onOk, this, wxID_OK);
    // Enter in any field is OK.
    Bind(wxEVT_TEXT_ENTER, &dvrLoginDialog::onOk, this);
    Bind(wxEVT_TIMER, &dvrLoginDialog::onWaitOver, this, wait_.GetId());
}

bool dvrLoginDialog::newUserMode() const { return checker_.mode() == dvrLoginChecker::Mode::newUser; }

std::string dvrLoginDialog::login() const { return login_->GetValue().utf8_string(); }

std::string dvrLoginDialog::password() const { return password_->GetValue().utf8_string(); }

void dvrLoginDialog::enableFields(bool enable) {
    // confirmation_ is null outside new-user mode, and the null check skips it.
    for (wxWindow* window : {static_cast<wxWindow*>(login_), static_cast<wxWindow*>(password_),
                             static_cast<wxWindow*>(confirmation_), static_cast<wxWindow*>(ok_),
                             static_cast<wxWindow*>(cancel_)})
        if (window)
            window->Enable(enable);
}

void dvrLoginDialog::onOk(wxCommandEvent&) {
    // Clicks or Enter presses during the wait, or while the fields are disabled for an attempt,
    // are ignored.
    if (wait_.IsRunning() || !ok_->IsEnabled())
        return;
    // The fields are disabled before the check, so no second attempt can begin until this one is
    // decided.
    enableFields(false);
    error_->SetLabel(wxString());
    bool accepted = newUserMode()
                        ? checker_.checkNewUser(login(), password(), confirmation_->GetValue().utf8_string())
                        : checker_.check(login(), password());
    if (accepted) {
        EndModal(wxID_OK);
        return;
    }
    error_->SetLabel(wxString::FromUTF8(checker_.failureText().c_str()));
    // When the checker reports no rights, the next attempt starts at the login name instead of the
    // password.
    focusLoginAfterWait_ = checker_.noRights();
    auto wait = checker_.waitAfterFailure();
    if (wait.count() > 0) {
        // The wait is converted to whole milliseconds as an int. For example, a wait of 3 s starts
        // a 3000 ms one-shot timer.
        wait_.StartOnce(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()));
    } else {
        // With no wait, the fields open again at once.
        endWait();
    }
}

void dvrLoginDialog::onWaitOver(wxTimerEvent&) {
    endWait();
}

void dvrLoginDialog::endWait() {
    // Each new attempt starts with empty password fields, but the login name keeps its text.
    password_->Clear();
    if (confirmation_)
        confirmation_->Clear();
    enableFields(true);
    if (focusLoginAfterWait_)
        login_->SetFocus();
    else
        password_->SetFocus();
    logVerbose("[UI] The login dialog takes another attempt (%s field).\n", focusLoginAfterWait_ ? "login" : "password");
}
