/*
 * Provides the recorder's dialogs as toolkit windows. The splash frame and the progress dialog are
 * held by weak references, which become null when the toolkit destroys them. Every modal dialog
 * here is wrapped in a SplashAside, which hides a shown splash while the dialog is open and shows
 * it again afterwards. Only one progress dialog exists at a time, through closeProgress.
 * endProgress also destroys the splash, and the destructor does both.
 */
#include "ui/dialogs/dvrWindowUserInterface.h"
#include <algorithm>

#include <wx/choicdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/statbmp.h>

#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"

namespace {

wxString text(const std::string& utf8) { return wxString::FromUTF8(utf8.c_str()); }

// The information icon, and any value not listed, map to the information style.
long iconStyle(dvrUserInterface::Icon icon) {
    switch (icon) {
    case dvrUserInterface::Icon::error:
        return wxICON_ERROR;
    case dvrUserInterface::Icon::warning:
        return wxICON_WARNING;
    case dvrUserInterface::Icon::information:
        break;
    }
    return wxICON_INFORMATION;
}

} // namespace

class dvrWindowUserInterface::SplashAside {
public:
    // Only a splash that is showing is remembered, so the destructor shows again only what it hid.
    // A hidden or missing splash is left alone.
    explicit SplashAside(wxFrame* splash) : splash_(splash) {
        if (splash_ && splash_->IsShown())
            splash_->Hide();
        else
            splash_ = nullptr;
    }
    ~SplashAside() {
        if (splash_)
            splash_->Show();
    }

private:
    // The reference is weak, so a splash destroyed while the dialog is open is not shown again.
    wxWeakRef<wxFrame> splash_;
};

dvrWindowUserInterface::dvrWindowUserInterface() = default;

dvrWindowUserInterface::~dvrWindowUserInterface() {
    closeProgress();
    if (splash_)
        splash_->Destroy();
}

void dvrWindowUserInterface::showSplash(const std::string& imagePath) {
    wxImage image;
    {
        // wxLogNull silences the toolkit's error message for a missing or broken image; the blank
        // image below takes its place.
        wxLogNull quiet;
        image.LoadFile(text(imagePath));
    }
    // A failed load gives a blank 256 x 256 image. Any other size is rescaled to 256 x 256, so a
    // 512 x 300 picture is squashed into the square without keeping its proportions.
    if (!image.IsOk())
        image = wxImage(256, 256);
    else if (image.GetWidth() != 256 || image.GetHeight() != 256)
        image.Rescale(256, 256, wxIMAGE_QUALITY_HIGH);
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(256, 256),
                              wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP | wxBORDER_NONE);
    new wxStaticBitmap(frame, wxID_ANY, wxBitmap(image));
    frame->SetClientSize(256, 256);
    frame->Centre(wxBOTH);
    frame->Show();
    // Update paints the frame now instead of at a later paint event.
    frame->Update();
    splash_ = frame;
}

void dvrWindowUserInterface::showMessage(const std::string& title, const std::string& message, Icon icon) {
    // The text is logged at the matching level before the box opens, so it is recorded whether or
    // not anyone answers.
    if (icon == Icon::error)
        logError("%s", message.c_str());
    else if (icon == Icon::warning)
        logWarning("%s", message.c_str());
    else
        logMessage("%s", message.c_str());
    SplashAside aside(splash_);
    wxMessageDialog dialog(nullptr, text(message), text(title), wxOK | wxSTAY_ON_TOP | iconStyle(icon));
    dialog.ShowModal();
}

dvrUserInterface::Answer dvrWindowUserInterface::ask(const std::string& title, const std::string& question,
                                                     Buttons buttons, Answer safeAnswer) {
    long style = wxSTAY_ON_TOP | wxICON_QUESTION;
    switch (buttons) {
    case Buttons::ok:
        style |= wxOK;
        break;
    case Buttons::okCancel:
        style |= wxOK | wxCANCEL;
        break;
    case Buttons::yesNo:
        style |= wxYES_NO;
        break;
    case Buttons::yesNoCancel:
        style |= wxYES_NO | wxCANCEL;
        break;
    }
    // The safe answer selects the default button when it is cancel or no; otherwise the toolkit's
    // own default applies.
    if (safeAnswer == Answer::cancel)
        style |= wxCANCEL_DEFAULT;
    else if (safeAnswer == Answer::no)
        style |= wxNO_DEFAULT;
    logMessage("%s", question.c_str());
    SplashAside aside(splash_);
    wxMessageDialog dialog(nullptr, text(question), text(title), style);
    switch (dialog.ShowModal()) {
    case wxID_OK:
        return Answer::ok;
    case wxID_YES:
        return Answer::yes;
    case wxID_NO:
        return Answer::no;
    case wxID_CANCEL:
        return Answer::cancel;
    default:
        break;
    }
    // Any other result of the dialog is reported as the safe answer.
    return safeAnswer;
}

std::optional<dvrUserInterface::ChosenFile> dvrWindowUserInterface::chooseFile(const std::string& title,
                                                                               const std::string& wildcard,
                                                                               bool forSaving) {
    // Saving asks before it overwrites a file; opening accepts only a file that exists.
    long style = forSaving ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    SplashAside aside(splash_);
    wxFileDialog dialog(nullptr, text(title), wxString(), wxString(), text(wildcard), style);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    // The whole path: a path typed into the name field names its own directory, which need not
    // be the one the dialog was showing.
    wxFileName path(dialog.GetPath());
    ChosenFile chosen;
    chosen.directory = path.GetPath().utf8_string();
    chosen.name = path.GetFullName().utf8_string();
    return chosen;
}

std::vector<int> dvrWindowUserInterface::chooseItems(const std::string& title, const std::vector<std::string>& items,
                                                     const std::vector<int>& suggested) {
    wxArrayString choices;
    for (const std::string& item : items)
        choices.Add(text(item));
    wxArrayInt selections;
    // Suggested indexes outside the item list are dropped and never reach the dialog.
    for (int index : suggested)
        if (index >= 0 && index < static_cast<int>(items.size()))
            selections.Add(index);
    SplashAside aside(splash_);
    wxMultiChoiceDialog dialog(nullptr, text(title), text(title), choices);
    dialog.SetSelections(selections);
    std::vector<int> chosen;
    // Cancel gives an empty list, the same result as choosing nothing.
    if (dialog.ShowModal() != wxID_OK)
        return chosen;
    for (int index : dialog.GetSelections())
        chosen.push_back(index);
    // The chosen indexes are returned in ascending order.
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

void dvrWindowUserInterface::beginProgress(const std::string& title, const std::string& message) {
    logMessage("%s", message.c_str());
    // Any previous progress dialog is closed first.
    closeProgress();
    // Wide enough for the longest step text, so the dialog does not jump while it runs.
    progress_ = new wxProgressDialog(text(title), text(message) + wxString(' ', 40), 100, nullptr,
                                     wxPD_APP_MODAL | wxPD_AUTO_HIDE);
    // Raise keeps the start-up picture above the new progress dialog.
    if (splash_)
        splash_->Raise();
}

void dvrWindowUserInterface::updateProgress(int percent) {
    // Clamped as in the overload below, so 150 shows as 99 and -5 as 0.
    if (progress_)
        progress_->Update(std::clamp(percent, 0, 99));
}

void dvrWindowUserInterface::updateProgress(int percent, const std::string& message) {
    // Empty step texts are not logged.
    if (!message.empty())
        logMessage("%s", message.c_str());
    // 100 would end an auto-hiding dialog before its owner says so.
    if (progress_)
        progress_->Update(std::clamp(percent, 0, 99), text(message));
}

void dvrWindowUserInterface::closeProgress() {
    // At once, not at the next idle time: a progress dialog made before the main loop runs lends
    // the toolkit an event loop of its own, which it can only take back while that loop is still
    // the active one (later, the toolkit asserts and leaks it).
    if (progress_ && !progress_->IsBeingDeleted())
        delete progress_.get();
    progress_ = nullptr;
}

void dvrWindowUserInterface::endProgress() {
    closeProgress();
    // Destroy leaves the frame's deletion to the toolkit, and the weak reference is cleared here
    // at once.
    if (splash_)
        splash_->Destroy();
    splash_ = nullptr;
}
