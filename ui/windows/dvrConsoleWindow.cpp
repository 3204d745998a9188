/*
 * Shows the end of the program's log file above a command field; Enter runs the typed line through
 * the console singleton and appends its answers to a box below the log. Both views are read-only
 * text controls under one vertical sizer. updateDisplay rereads the log at most every 500 ms, and
 * only when the file's size has changed. shownLogSize_ starts at UINT64_MAX, so the first
 * showLogTail in the constructor always loads the file. The answers box is cut from its start to
 * hold at most answerLimit positions.
 */
#include "ui/windows/dvrConsoleWindow.h"

#include <fstream>
#include <sys/stat.h>

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "core/application/dvrDirectoryTable.h"
#include "core/console/dvrConsole.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/log/dvrLogFile.h"
#include "core/text/dvrText.h"
#include "ui/application/dvrUserCommand.h"
#include "ui/windows/dvrProgramIcon.h"

namespace {

// Translates the text and converts the UTF-8 result to a wxString.
wxString tr(const char* text) { return wxString::FromUTF8(dvrTranslation::translate(text).c_str()); }

// The answers kept below the log.
constexpr long answerLimit = 64 * 1024;

} // namespace

dvrConsoleWindow::dvrConsoleWindow()
    : wxFrame(nullptr, wxID_ANY, tr("Console"), wxDefaultPosition, wxSize(640, 480)) {
    dvrProgramIcon::apply(*this);
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    log_ = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                          wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
    answers_ = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxSize(-1, 100),
                              wxTE_MULTILINE | wxTE_READONLY);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(new wxStaticText(panel, wxID_ANY, tr("Command")), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    command_ = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    line->Add(command_, 1, wxEXPAND);
    sizer->Add(log_, 3, wxEXPAND | wxALL, 4);
    sizer->Add(answers_, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
    sizer->Add(line, 0, wxEXPAND | wxALL, 4);
    panel->SetSizer(sizer);
    command_->Bind(wxEVT_TEXT_ENTER, &dvrConsoleWindow::onEnter, this);
    command_->SetFocus();
    showLogTail();
}

// The field is cleared before any check, so a line typed while no console exists is dropped.
void dvrConsoleWindow::onEnter(wxCommandEvent&) {
    std::string line = command_->GetValue().utf8_string();
    command_->Clear();
    if (line.empty())
        return;
    dvrConsole* console = dvrConsole::instance();
    if (!console)
        return;
    // The echo uses the forLog form of the line, the same form the verbose log gets.
    answers_->AppendText(wxString::FromUTF8(("> " + dvrUserCommand::forLog(line) + "\n").c_str()));
    if (dvrLog::isVerbose())
        logVerbose("[UI] %s\n", dvrUserCommand::forLog(line).c_str());
    // The command may open a modal dialog in which this window goes away: the answers go
    // through a weak reference.
    wxWeakRef<wxTextCtrl> answers(answers_);
    console->runTyped(line, [answers](std::string_view text) {
        if (answers)
            answers->AppendText(wxString::FromUTF8(std::string(text).c_str()) + "\n");
    });
    // Trimming runs after the command, dropping the oldest answers: at 70000 positions, 0 to 5536
    // is removed and 65536 remain.
    if (answers && answers->GetLastPosition() > answerLimit)
        answers->Remove(0, answers->GetLastPosition() - answerLimit);
}

// Each call is cheap: it only stats the file, at most twice a second.
void dvrConsoleWindow::updateDisplay() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastLook_ < std::chrono::milliseconds(500))
        return;
    lastLook_ = now;
    showLogTail();
}

void dvrConsoleWindow::showLogTail() {
    std::string path = dvrDirectoryTable::directory(dvrDirectoryTable::program) + "/" + dvrLogFile::fileName;
    struct stat status {};
    // If the file cannot be stat-ed or its size equals the size last shown, the shown text is
    // kept.
    if (stat(path.c_str(), &status) != 0 || static_cast<std::uint64_t>(status.st_size) == shownLogSize_)
        return;
    shownLogSize_ = static_cast<std::uint64_t>(status.st_size);
    std::ifstream file(path, std::ios::binary);
    // For a 20000-byte log and tailBytes of 16384, reading starts at byte 3616; a smaller log is
    // read whole.
    std::uint64_t start = shownLogSize_ > tailBytes ? shownLogSize_ - tailBytes : 0;
    file.seekg(static_cast<std::streamoff>(start));
    std::string tail(static_cast<std::size_t>(shownLogSize_ - start), '\0');
    file.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // gcount shortens the text if the file shrank between stat and read.
    tail.resize(static_cast<std::size_t>(file.gcount()));
    // Start at a whole line.
    if (start > 0) {
        std::size_t newline = tail.find('\n');
        // A tail with no newline at all is dropped entirely rather than shown from mid-line.
        tail.erase(0, newline == std::string::npos ? tail.size() : newline + 1);
    }
    // ChangeValue replaces the text without sending a text event, and the view then scrolls to the
    // last position.
    log_->ChangeValue(wxString::FromUTF8(dvrText::validUtf8(tail).c_str()));
    log_->ShowPosition(log_->GetLastPosition());
}
