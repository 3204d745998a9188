#pragma once

#include <memory>
#include <string>

#include <wx/progdlg.h>
#include <wx/weakref.h>

#include "core/dialog/dvrUserInterface.h"

class wxFrame;

// Dialogs as windows: message boxes (also logged, as in the headless recorder), questions, file
// dialogs, multiple-choice lists with the suggested items chosen, progress dialogs, and the
// start-up splash picture above the first progress dialog.
class dvrWindowUserInterface : public dvrUserInterface {
public:
    dvrWindowUserInterface();
    ~dvrWindowUserInterface() override;

    // The borderless 256 x 256 start logo, centred, until the next progress dialog ends.
    void showSplash(const std::string& imagePath);

    void showMessage(const std::string& title, const std::string& text, Icon icon) override;
    Answer ask(const std::string& title, const std::string& question, Buttons buttons, Answer safeAnswer) override;
    std::optional<ChosenFile> chooseFile(const std::string& title, const std::string& wildcard,
                                         bool forSaving) override;
    std::vector<int> chooseItems(const std::string& title, const std::vector<std::string>& items,
                                 const std::vector<int>& suggested) override;
    void beginProgress(const std::string& title, const std::string& text) override;
    void updateProgress(int percent) override;
    void updateProgress(int percent, const std::string& text) override;
    void endProgress() override;

private:
    // The on-top splash would cover a modal box shown during start-up: it steps aside while one
    // is open.
    class SplashAside;

    void closeProgress();

    wxWeakRef<wxFrame> splash_;
    wxWeakRef<wxProgressDialog> progress_;
};
