#pragma once

#include <array>
#include <functional>
#include <string>

#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "ui/windows/dvrWindowSwitch.h"

class dvrCommand;
class dvrConsole;
class dvrLoginPrompt;
class dvrMainWindow;
class dvrUserInterface;

// The window manager: knows the top-level windows and carries out the window commands
// ("OpenWindow", "CloseWindow", "ReOpenWindow", "EnlargeWindow", "DeEnlargeWindow", "Help",
// "Beep"), so menus, buttons, rules, scripts and start-up open windows the same way. Created at
// "Starting user interface..." (it opens the main window) and destroyed when the recorder quits.
// GUI thread only.
class dvrInterface {
public:
    enum Slot { mainSlot, setupSlot, consoleSlot, liveSlot, viewerSlot, remoteListSlot, slotCount };

    struct Environment {
        std::function<bool()> isQuitting;
        dvrUserInterface* userInterface = nullptr;
        dvrLoginPrompt* loginPrompt = nullptr;
        // The canonical name of the current language ("fi_FI"); empty for the system's.
        std::function<std::string()> languageName;
    };

    static dvrInterface* create(Environment environment);
    static void destroy();
    static dvrInterface* instance();

    dvrInterface(const dvrInterface&) = delete;
    dvrInterface& operator=(const dvrInterface&) = delete;

    // The window in a slot; null when it does not exist or is already being deleted.
    wxTopLevelWindow* window(Slot slot) const;
    dvrMainWindow* mainWindow() const;
    // Set while "ReOpenWindow" recreates windows: closing the main window then quits nothing.
    bool isReopening() const { return reopening_; }
    bool isQuitting() const { return environment_.isQuitting && environment_.isQuitting(); }
    const Environment& environment() const { return environment_; }

    // One refresh tick: the title and the background window.
    void refreshTick();
    // The displays of the open windows, on ticks that are not late.
    void updateDisplays();

    void registerCommands(dvrConsole& console);

private:
    explicit dvrInterface(Environment environment);
    ~dvrInterface();

    int openWindow(const dvrCommand& command);
    int closeWindow(const dvrCommand& command);
    int reopenWindows(const dvrCommand& command);
    int windowOperation(const char* name, Slot slot, const dvrCommand& command, int resultWithoutWindow);
    int help(const dvrCommand& command);
    int openGallery();
    int openLive(const dvrCommand& command);
    int openViewer(const dvrCommand& command);
    wxTopLevelWindow* openRegistered(Slot slot, const char* kind, const dvrCommand& command);
    void adopt(Slot slot, wxTopLevelWindow* window);
    void closeSlot(Slot slot);
    void recreate();
    void onWindowGone(Slot slot);
    void unregisterCommands();

    Environment environment_;
    std::array<wxWeakRef<wxTopLevelWindow>, slotCount> windows_;
    dvrWindowSwitch switch_;
    bool reopening_ = false;
    bool reopenPending_ = false;
    dvrConsole* console_ = nullptr;
};
