/*
 * Builds the main control frame: a menu with log-out, quit and about items, a row of buttons from
 * a static action table, an F12 accelerator for the console, and an optional background window.
 * Each button and the console key go through runWithRight, which checks a right on the core before
 * running a command line. The manager calls refreshTick on each tick to update the title, the
 * log-out label, the motion watch and the background window. The motion watch writes into the
 * status bar through setMotionText. Closing the frame asks to quit unless the manager is quitting
 * or recreating windows.
 */
#include "ui/windows/dvrMainWindow.h"

#include <chrono>

#include <wx/button.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/platinfo.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "core/application/dvrDirectoryTable.h"
#include "core/config/dvrQuitOperation.h"
#include "core/console/dvrConsole.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/users/dvrUserList.h"
#include "engine/dvrApplication.h"
#include "cameras/dvrCameraContainer.h"
#include "engine/dvrCore.h"
#include "ui/application/dvrUserCommand.h"
#include "ui/windows/dvrBackgroundWindow.h"
#include "ui/windows/dvrInterface.h"
#include "ui/windows/dvrMainWindowTitle.h"
#include "ui/windows/dvrProgramIcon.h"

namespace {

// Returns the translation as a wxString, decoding the translated text as UTF-8.
wxString tr(const char* text) { return wxString::FromUTF8(dvrTranslation::translate(text).c_str()); }

// Set when the program's static objects are initialised, so the uptime in About counts from
// program start and not from this window's creation.
const auto startTime = std::chrono::steady_clock::now();

// The ids lie above wxID_HIGHEST, so they cannot clash with wx's standard ids such as wxID_EXIT.
enum { logoutId = wxID_HIGHEST + 1, consoleId };

// Describes one button: its label, its icon file under the buttons directory, its tooltip, the
// right it needs (null for none) and the command line it runs.
struct Action {
    const char* label;
    const char* image;
    const char* tooltip;
    const char* right;
    const char* line;
};

// The remote-connections entry has no right, so that button runs without a check.
constexpr Action actions[] = {
    {"Live &image", "/live_icon.png", "Live image", "c_live", "openwindow live"},
    {"Re&cordings", "/view_icon.png", "View recordings", "c_rec", "openwindow viewer"},
    {"&Settings", "/tools_icon.png", "Open settings", "c_setup", "openwindow setup"},
    {"&Gallery", "/photo_icon.png", "Open image gallery", "c_gallery", "openwindow gallery"},
    {"Remote co&nnections", "/network_button.png", "Remote connections", nullptr, "openwindow remotelist"},
};

// True only when the global settings exist and "bgwindow" is 1.
bool backgroundWanted() {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    return settings && settings->getInt("bgwindow") == 1;
}

} // namespace

dvrMainWindow::dvrMainWindow(dvrInterface& manager)
    : wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(dvrMainWindowTitle::current().c_str())), manager_(manager) {
    dvrProgramIcon::apply(*this);
    auto* recorder = new wxMenu;
    // The item is kept so that showLoggedInUser can relabel it; each relabel adds the "\tAlt-L"
    // suffix again.
    logoutItem_ = recorder->Append(logoutId, tr("&Log out") + "\tAlt-L", tr("Log out the current user."));
    recorder->Append(wxID_EXIT, tr("&Quit"), tr("Quit the program; all recording will end!"));
    auto* help = new wxMenu;
    help->Append(wxID_ABOUT, tr("&About..."), tr("Shows information about the program."));
    auto* bar = new wxMenuBar;
    bar->Append(recorder, tr("&Recorder"));
    bar->Append(help, tr("&Help"));
    SetMenuBar(bar);
    CreateStatusBar();

    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    const std::string buttons = dvrDirectoryTable::directory(dvrDirectoryTable::buttons);
    for (const Action& action : actions) {
        auto* button = new wxButton(panel, wxID_ANY, tr(action.label));
        {
            // wxLogNull silences wx's error report for a missing icon file; the button then stays
            // text-only.
            wxLogNull quiet;
            wxImage image(wxString::FromUTF8((buttons + action.image).c_str()), wxBITMAP_TYPE_PNG);
            if (image.IsOk()) {
                button->SetBitmap(wxBitmap(image));
                button->SetBitmapPosition(wxTOP);
            }
        }
        button->SetToolTip(tr(action.tooltip));
        // The table holds string literals, so the lambda can capture the pointers without copying
        // the text.
        const char* right = action.right;
        const char* line = action.line;
        button->Bind(wxEVT_BUTTON, [this, right, line](wxCommandEvent&) { runWithRight(right, line); });
        sizer->Add(button, 0, wxALL, 4);
    }
    panel->SetSizer(sizer);
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    frameSizer->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(frameSizer);

    wxAcceleratorEntry keys[] = {wxAcceleratorEntry(wxACCEL_NORMAL, WXK_F12, consoleId),
                                 wxAcceleratorEntry(wxACCEL_ALT, 'L', logoutId)};
    // The count 2 must match the number of entries in keys.
    SetAcceleratorTable(wxAcceleratorTable(2, keys));

    Bind(wxEVT_MENU, [](wxCommandEvent&) { dvrUserCommand::run("logout"); }, logoutId);
    // The console runs any command: only an administrator may open it.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { runWithRight("admin", "openwindow console"); }, consoleId);
    Bind(wxEVT_MENU, &dvrMainWindow::onQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &dvrMainWindow::onAbout, this, wxID_ABOUT);
    Bind(wxEVT_CLOSE_WINDOW, &dvrMainWindow::onClose, this);

    if (backgroundWanted()) {
        background_ = new dvrBackgroundWindow;
        background_->Show();
    }
    // Sets the log-out label for the current user before the first tick.
    showLoggedInUser();
    Centre();
}

// The background window is a separate top-level window, so it is destroyed along with this one.
// The weak reference is null if it was already deleted.
dvrMainWindow::~dvrMainWindow() {
    if (background_)
        background_->Destroy();
}

// A null right runs the line unchecked. Otherwise a missing core or login prompt drops the action,
// just as a refused checkRight does.
void dvrMainWindow::runWithRight(const char* right, const std::string& line) {
    if (right) {
        dvrCore* core = dvrCore::instance();
        dvrLoginPrompt* prompt = manager_.environment().loginPrompt;
        if (!core || !prompt || !core->checkRight(*prompt, right))
            return;
    }
    dvrUserCommand::run(line);
}

// SetTitle runs only when the composed title changed. follow adds new cameras to the motion watch
// on each tick. The background window is created the first time the setting asks for it; after
// that it is only shown or hidden, never destroyed here.
void dvrMainWindow::refreshTick() {
    std::string title = dvrMainWindowTitle::current();
    if (title != shownTitle_) {
        shownTitle_ = title;
        SetTitle(wxString::FromUTF8(title.c_str()));
    }
    showLoggedInUser();
    if (dvrCore* core = dvrCore::instance())
        motion_.follow(core->cameras().cameras());
    bool wanted = backgroundWanted();
    if (wanted && !background_) {
        background_ = new dvrBackgroundWindow;
        background_->Show();
    } else if (background_ && background_->IsShown() != wanted) {
        background_->Show(wanted);
    }
}

// Relabels only when the login or the logged-in state changed since the last call. The first call
// with nobody logged in matches the initial empty state and returns early, which keeps the
// constructor's label.
void dvrMainWindow::showLoggedInUser() {
    dvrCore* core = dvrCore::instance();
    dvrUserList::UserPointer user = core ? core->users().currentUser() : nullptr;
    std::string login = user ? user->login() : std::string();
    if (login == shownLogin_ && (user != nullptr) == shownLoggedIn_)
        return;
    shownLogin_ = login;
    shownLoggedIn_ = user != nullptr;
    if (!user) {
        logoutItem_->SetItemLabel(tr("&Log out") + "\tAlt-L");
        return;
    }
    std::string label = dvrTranslatedMessage::compose("&Log out `%s'", "%s", {login});
    logoutItem_->SetItemLabel(wxString::FromUTF8(label.c_str()) + "\tAlt-L");
}

void dvrMainWindow::setMotionText(const std::string& text) { SetStatusText(wxString::FromUTF8(text.c_str())); }

// Returns false when the core, the console, the prompt or the user interface is missing, or when
// the "c_quit" right is refused.
bool dvrMainWindow::quitOperation() {
    dvrCore* core = dvrCore::instance();
    dvrConsole* console = dvrConsole::instance();
    dvrLoginPrompt* prompt = manager_.environment().loginPrompt;
    dvrUserInterface* userInterface = manager_.environment().userInterface;
    if (!core || !console || !prompt || !userInterface)
        return false;
    if (!core->checkRight(*prompt, "c_quit"))
        return false;
    // The rights check may have run a modal loop in which the console went away.
    console = dvrConsole::instance();
    return console && dvrQuitOperation::run(*userInterface, *console);
}

void dvrMainWindow::onQuit(wxCommandEvent&) { quitOperation(); }

void dvrMainWindow::onClose(wxCloseEvent& event) {
    // Quitting or recreating windows: the window goes, nothing else happens. The refresh timer
    // belongs to the application, so closing never stops the recorder's work.
    if (!event.CanVeto() || manager_.isQuitting() || manager_.isReopening()) {
        Destroy();
        return;
    }
    // The quit ends every window, this one included; refused or called off, the window stays.
    wxWeakRef<dvrMainWindow> self(this);
    quitOperation();
    if (self)
        event.Veto();
}

void dvrMainWindow::onAbout(wxCommandEvent&) {
    // Example: 1530 minutes gives "1d 01:30". That is 1530/1440 = 1 day, 1530/60 % 24 = 1 hour and
    // 1530 % 60 = 30 minutes, with hours and minutes padded to two digits.
    auto uptime = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - startTime);
    long minutes = static_cast<long>(uptime.count());
    std::string text = std::string(dvrApplication::programName) + "\n" + dvrApplication::buildText + "\n\n";
    // The date and time come from the preprocessor when this file is compiled.
    text += dvrTranslatedMessage::compose("Compiled: %s %s\nMore information at %s\n", "%s",
                                          {__DATE__, __TIME__, "https://mirdal.example/"});
    text += dvrTranslatedMessage::compose("Uptime: %s\n", "%s",
                                          {std::to_string(minutes / 1440) + "d " +
                                           (minutes / 60 % 24 < 10 ? "0" : "") + std::to_string(minutes / 60 % 24) +
                                           ":" + (minutes % 60 < 10 ? "0" : "") + std::to_string(minutes % 60)});
    // The wx library version and the OS description follow, one per line.
    text += wxGetLibraryVersionInfo().GetVersionString().utf8_string() + "\n";
    text += wxGetOsDescription().utf8_string() + "\n";
    std::string title = dvrTranslatedMessage::compose("About %s", "%s", {dvrApplication::programName});
    wxMessageBox(wxString::FromUTF8(text.c_str()), wxString::FromUTF8(title.c_str()), wxOK | wxICON_INFORMATION,
                 this);
}
