/*
 * Keeps one window manager per process, reached through create, instance and destroy, which holds
 * a weak reference for each top-level window slot and carries out the console's window commands.
 * registerCommands binds each command word to a member. openWindow dispatches on its first
 * argument to slot-specific openers, which raise an existing window or build one through the
 * registry's factories and adopt it into its slot. Live and viewer openings ask the window switch
 * whether to open, wait or close the other window first; their destroy events come back through
 * onWindowGone, which posts the switch's waiting lines to the console. ReOpenWindow defers
 * recreation to a later turn of the event loop.
 */
#include "ui/windows/dvrInterface.h"

#include <cstdlib>
#include <unistd.h>

#include <wx/app.h>
#include <wx/process.h>
#include <wx/utils.h>

#include "core/application/dvrDirectoryTable.h"
#include "core/console/dvrCommand.h"
#include "core/console/dvrConsole.h"
#include "core/dialog/dvrUserInterface.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "engine/dvrApplication.h"
#include "ui/windows/dvrConsoleWindow.h"
#include "ui/windows/dvrHelpFrame.h"
#include "ui/windows/dvrHelpPath.h"
#include "ui/windows/dvrMainWindow.h"
#include "ui/windows/dvrUpdatingWindow.h"
#include "ui/windows/dvrWindowRegistry.h"

namespace {

// The single instance: create sets it and destroy resets it, so a create after destroy builds a
// new manager.
dvrInterface* current = nullptr;

// Every word registerCommands binds. unregisterCommands clears exactly these, so a word added to
// one list must be added to the other.
constexpr const char* commandWords[] = {"OpenWindow", "CloseWindow", "ReOpenWindow", "EnlargeWindow",
                                        "DeEnlargeWindow", "Help", "Beep"};

// True only when the global settings exist and "mainmode" is 0. The setup, live and (with a second
// argument) viewer openers then hide the main window.
bool mainModeHides() {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    return settings && settings->getInt("mainmode") == 0;
}

// Searches PATH for an executable file named program. Empty entries are skipped (end > start) and
// do not stand for the current directory. Example: PATH "/a::/b" checks "/a/xdg-open", skips the
// empty entry at start 3, then checks "/b/xdg-open" and stops at start 7. Without PATH, only
// /usr/bin and /bin are tried.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= directories.size()) {
        std::size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        std::string candidate = directories.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Logs when the file browser ends with a failure; deletes itself when the browser ends.
class dvrBrowserProcess : public wxProcess {
public:
    explicit dvrBrowserProcess(std::string directory) : directory_(std::move(directory)) {}
    // wx calls this when the child exits. The object came from new in openGallery and nothing else
    // holds it, so it deletes itself here.
    void OnTerminate(int, int status) override {
        if (status != 0)
            logWarning("[UI] xdg-open could not open the gallery %s (exit status %d).\n", directory_.c_str(), status);
        delete this;
    }

private:
    std::string directory_;
};

} // namespace

dvrInterface* dvrInterface::instance() { return current; }

// Returns the existing manager when there is one; the environment passed on a later call is then
// dropped.
dvrInterface* dvrInterface::create(Environment environment) {
    if (!current)
        current = new dvrInterface(std::move(environment));
    return current;
}

// Deleting null does nothing, so destroy may be called twice.
void dvrInterface::destroy() {
    delete current;
    current = nullptr;
}

// Building the manager opens the main window at once. The main window keeps a reference to this
// manager, so the manager must outlive it.
dvrInterface::dvrInterface(Environment environment) : environment_(std::move(environment)) {
    auto* main = new dvrMainWindow(*this);
    adopt(mainSlot, main);
    main->Show();
    logMessage("%s", dvrTranslatedMessage::compose("%s (%s) started.", "%s",
                                                   {dvrApplication::programName, dvrApplication::buildText})
                         .c_str());
}

// Handlers are removed first, so no console line reaches a half-destroyed manager. Close(true)
// cannot be vetoed, so the main window destroys itself without asking to quit. The weak references
// are reset afterwards, before wx deletes the closed frames later.
dvrInterface::~dvrInterface() {
    unregisterCommands();
    logMessage("%s", dvrTranslation::translate("Exiting.").c_str());
    for (Slot slot : {remoteListSlot, viewerSlot, mainSlot, consoleSlot, setupSlot, liveSlot})
        closeSlot(slot);
    for (auto& window : windows_)
        window = nullptr;
}

wxTopLevelWindow* dvrInterface::window(Slot slot) const {
    wxTopLevelWindow* window = windows_[slot].get();
    // wx deletes closed frames later; a frame on its way out counts as gone.
    if (!window || window->IsBeingDeleted() || wxPendingDelete.Member(window))
        return nullptr;
    return window;
}

dvrMainWindow* dvrInterface::mainWindow() const { return static_cast<dvrMainWindow*>(window(mainSlot)); }

// The weak reference turns null by itself when the window is deleted. Only live and viewer get the
// destroy hook, because the switch waits for one of them to go before the other opens. The
// event-object check limits the callback to the frame itself, and Skip lets other handlers still
// see the event.
void dvrInterface::adopt(Slot slot, wxTopLevelWindow* window) {
    windows_[slot] = window;
    if (slot == liveSlot || slot == viewerSlot)
        window->Bind(wxEVT_DESTROY, [this, slot, window](wxWindowDestroyEvent& event) {
            event.Skip();
            if (event.GetEventObject() == window)
                onWindowGone(slot);
        });
}

void dvrInterface::onWindowGone(Slot slot) {
    // A slot counts as present only when it is not the one going away, because window() may still
    // return the dying window here.
    bool liveExists = slot != liveSlot && window(liveSlot);
    bool viewerExists = slot != viewerSlot && window(viewerSlot);
    // The window is still being destroyed: the waiting window opens from the queue.
    if (dvrConsole* console = dvrConsole::instance())
        for (const std::string& line : switch_.windowGone(liveExists, viewerExists))
            console->post(line);
}

// Close(true) forces the close, so the window cannot veto it. An empty slot is ignored.
void dvrInterface::closeSlot(Slot slot) {
    if (wxTopLevelWindow* existing = window(slot))
        existing->Close(true);
}

// The console pointer is kept so that unregisterCommands can clear the same handlers. Each
// handler's int is the command's result: the members return 0 when a window could not be opened or
// the command was refused.
void dvrInterface::registerCommands(dvrConsole& console) {
    console_ = &console;
    console.setHandler("OpenWindow", [this](const dvrCommand& command) { return openWindow(command); });
    console.setHandler("CloseWindow", [this](const dvrCommand& command) { return closeWindow(command); });
    console.setHandler("ReOpenWindow", [this](const dvrCommand& command) { return reopenWindows(command); });
    console.setHandler("EnlargeWindow", [this](const dvrCommand& command) {
        return windowOperation("enlarge", liveSlot, command, 1);
    });
    console.setHandler("DeEnlargeWindow", [this](const dvrCommand& command) {
        return windowOperation("deenlarge", liveSlot, command, 1);
    });
    console.setHandler("Help", [this](const dvrCommand& command) { return help(command); });
    console.setHandler("Beep", [](const dvrCommand&) {
        wxBell();
        return 1;
    });
}

// Handlers are cleared only while the saved console is still the current instance, so a console
// that was replaced or destroyed is not touched.
void dvrInterface::unregisterCommands() {
    if (console_ && console_ == dvrConsole::instance())
        for (const char* word : commandWords)
            console_->setHandler(word, nullptr);
    console_ = nullptr;
}

void dvrInterface::refreshTick() {
    if (dvrMainWindow* main = mainWindow())
        main->refreshTick();
}

// Only windows that implement dvrUpdatingWindow are updated; the dynamic_cast skips the others.
void dvrInterface::updateDisplays() {
    for (Slot slot : {liveSlot, viewerSlot, setupSlot, consoleSlot, mainSlot})
        if (wxTopLevelWindow* existing = window(slot))
            if (auto* updating = dynamic_cast<dvrUpdatingWindow*>(existing))
                updating->updateDisplay();
}

// Looks up a registry operation by name and applies it to the slot's window. When the window or
// the operation is missing, the caller's fallback is returned, so EnlargeWindow reports 1 while
// OpenWindow camera reports 0.
int dvrInterface::windowOperation(const char* name, Slot slot, const dvrCommand& command, int resultWithoutWindow) {
    wxTopLevelWindow* target = window(slot);
    dvrWindowRegistry::Operation operation = dvrWindowRegistry::operation(name);
    if (!target || !operation)
        return resultWithoutWindow;
    return operation(target, command);
}

// An existing window is only shown and raised, so a second OpenWindow never makes a duplicate. A
// missing factory, or a factory that returns null, is logged and gives null, which callers turn
// into 0.
wxTopLevelWindow* dvrInterface::openRegistered(Slot slot, const char* kind, const dvrCommand& command) {
    if (wxTopLevelWindow* existing = window(slot)) {
        existing->Show();
        existing->Raise();
        return existing;
    }
    dvrWindowRegistry::Factory factory = dvrWindowRegistry::factory(kind);
    if (!factory) {
        logWarning("[UI] The %s window is not part of this build yet.\n", kind);
        return nullptr;
    }
    wxTopLevelWindow* created = factory(command);
    if (!created) {
        logWarning("[UI] The %s window could not be opened.\n", kind);
        return nullptr;
    }
    adopt(slot, created);
    created->Show();
    created->Raise();
    return created;
}

// During quitting, every opening is refused with 0. An unknown name falls through to 1, so it is
// not reported as a failure.
int dvrInterface::openWindow(const dvrCommand& command) {
    if (isQuitting())
        return 0;
    const std::string& name = command.argument(0);
    auto is = [&name](const char* word) { return dvrText::equalsIgnoringCase(name, word); };
    if (is("main")) {
        if (dvrMainWindow* main = mainWindow())
            main->Show();
        return 1;
    }
    // Setup excludes live and viewer: both are closed before it opens.
    if (is("setup")) {
        closeSlot(viewerSlot);
        closeSlot(liveSlot);
        if (!openRegistered(setupSlot, "setup", command))
            return 0;
        if (mainModeHides())
            if (dvrMainWindow* main = mainWindow())
                main->Hide();
        return 1;
    }
    if (is("console")) {
        wxTopLevelWindow* console = window(consoleSlot);
        if (!console) {
            // The console window is built directly, not through the registry, so this branch
            // always returns 1.
            console = new dvrConsoleWindow;
            adopt(consoleSlot, console);
        }
        console->Show();
        console->Raise();
        return 1;
    }
    if (is("gallery"))
        return openGallery();
    if (is("live"))
        return openLive(command);
    if (is("remotelist"))
        return openRegistered(remoteListSlot, "remotelist", command) ? 1 : 0;
    if (is("viewer"))
        return openViewer(command);
    if (is("camera"))
        return windowOperation("camera", liveSlot, command, 0);
    if (is("viewercamera"))
        return windowOperation("viewercamera", viewerSlot, command, 0);
    return 1;
}

// Setup is closed first. On closeOther the viewer is closed and 0 is returned; live then opens
// from the console queue once the viewer's destroy event reaches onWindowGone.
int dvrInterface::openLive(const dvrCommand& command) {
    closeSlot(setupSlot);
    switch (switch_.openLive(window(viewerSlot) != nullptr)) {
    case dvrWindowSwitch::Step::closeOther:
        closeSlot(viewerSlot);
        return 0;
    case dvrWindowSwitch::Step::wait:
        return 0;
    case dvrWindowSwitch::Step::open:
        break;
    }
    if (!openRegistered(liveSlot, "live", command))
        return 0;
    if (mainModeHides())
        if (dvrMainWindow* main = mainWindow())
            main->Hide();
    return 1;
}

// Unlike live, the viewer shows the main window first. The window is hidden again only when the
// command has a second argument and mainmode is 0.
int dvrInterface::openViewer(const dvrCommand& command) {
    if (dvrMainWindow* main = mainWindow())
        main->Show();
    closeSlot(setupSlot);
    switch (switch_.openViewer(window(liveSlot) != nullptr)) {
    case dvrWindowSwitch::Step::closeOther:
        closeSlot(liveSlot);
        return 0;
    case dvrWindowSwitch::Step::wait:
        return 0;
    case dvrWindowSwitch::Step::open:
        break;
    }
    bool remote = command.argumentCount() > 1;
    if (!openRegistered(viewerSlot, "viewer", command))
        return 0;
    // The switch is told only after a successful open; a failed open has already returned 0.
    switch_.viewerOpened();
    if (remote && mainModeHides())
        if (dvrMainWindow* main = mainWindow())
            main->Hide();
    return 1;
}

// Returns 1 as soon as xdg-open starts; dvrBrowserProcess only logs its later exit status.
int dvrInterface::openGallery() {
    std::string directory = dvrDirectoryTable::directory(dvrDirectoryTable::gallery);
    if (!onPath("xdg-open")) {
        logWarning("[UI] The gallery %s cannot be shown: xdg-open is not installed.\n", directory.c_str());
        return 0;
    }
    // The directory is one argument, never a shell line.
    const wxString program("xdg-open");
    const wxString argument = wxString::FromUTF8(directory.c_str());
    // The array form of wxExecute takes a null-terminated argument list. program and argument are
    // named locals, so the pointers stay valid for the call.
    const wxChar* arguments[] = {program.wc_str(), argument.wc_str(), nullptr};
    auto* process = new dvrBrowserProcess(directory);
    // When the start fails, OnTerminate is never called, so the process object is deleted here.
    if (wxExecute(arguments, wxEXEC_ASYNC, process) <= 0) {
        delete process;
        logWarning("[UI] The gallery %s cannot be shown: xdg-open did not start.\n", directory.c_str());
        return 0;
    }
    return 1;
}

// Always returns 1, even for an unknown name or a slot that is already empty.
int dvrInterface::closeWindow(const dvrCommand& command) {
    const std::string& name = command.argument(0);
    if (dvrText::equalsIgnoringCase(name, "camera"))
        windowOperation("closecamera", liveSlot, command, 1);
    else if (dvrText::equalsIgnoringCase(name, "live"))
        closeSlot(liveSlot);
    else if (dvrText::equalsIgnoringCase(name, "viewer"))
        closeSlot(viewerSlot);
    return 1;
}

// Only "*" is accepted; any other argument returns 0. A request made while one is pending is
// merged into it.
int dvrInterface::reopenWindows(const dvrCommand& command) {
    if (command.argument(0) != "*")
        return 0;
    // The line may come from a handler of a window it recreates (the language menu): the windows
    // are recreated once that handler has returned.
    if (!reopenPending_) {
        reopenPending_ = true;
        wxTheApp->CallAfter([] {
            if (dvrInterface* manager = dvrInterface::instance())
                manager->recreate();
        });
    }
    return 1;
}

// The pending flag is cleared first, so a ReOpenWindow issued during recreation schedules another
// pass. reopening_ makes the main window's onClose destroy itself without starting the quit.
void dvrInterface::recreate() {
    reopenPending_ = false;
    if (isQuitting())
        return;
    reopening_ = true;
    // The order is fixed: live and viewer first, then main, then setup. The main window has no
    // factory and is built directly.
    static constexpr struct {
        Slot slot;
        const char* kind;
    } kinds[] = {{liveSlot, "live"}, {viewerSlot, "viewer"}, {mainSlot, nullptr}, {setupSlot, "setup"}};
    for (const auto& kind : kinds) {
        wxTopLevelWindow* existing = window(kind.slot);
        if (!existing)
            continue;
        // The old window's visibility carries over, so a hidden main window stays hidden.
        bool shown = existing->IsShown();
        existing->Close(true);
        wxTopLevelWindow* created = nullptr;
        if (kind.slot == mainSlot) {
            created = new dvrMainWindow(*this);
        } else if (dvrWindowRegistry::Factory factory = dvrWindowRegistry::factory(kind.kind)) {
            // Factories get a composed command such as "openwindow live", as if the window were
            // opened from the console.
            created = factory(dvrCommand::parse(std::string("openwindow ") + kind.kind));
        }
        // The slot is cleared before adopt, so a failed factory leaves it empty and not pointing
        // at the closing window.
        windows_[kind.slot] = nullptr;
        if (!created)
            continue;
        adopt(kind.slot, created);
        created->Show(shown);
    }
    reopening_ = false;
}

// Topics that could leave the help directory are refused before any path is built.
int dvrInterface::help(const dvrCommand& command) {
    const std::string& topic = command.argument(0);
    if (!dvrHelpPath::isAcceptableTopic(topic)) {
        logWarning("[UI] Help topic `%s' refused: a topic names a page, not a path.\n", topic.c_str());
        return 0;
    }
    // An unset languageName callback counts as the system language, given as an empty name.
    std::string language = environment_.languageName ? environment_.languageName() : std::string();
    std::string path = dvrHelpPath::find(dvrDirectoryTable::directory(dvrDirectoryTable::help), language, topic);
    // With no page, the message goes to the user interface when there is one, else to the log;
    // either way the result is 0.
    if (path.empty()) {
        std::string text = dvrTranslatedMessage::compose("No help file could be found for %s.", "%s", {topic});
        if (environment_.userInterface)
            environment_.userInterface->showMessage(dvrApplication::programName, text,
                                                    dvrUserInterface::Icon::information);
        else
            logMessage("%s", text.c_str());
        return 0;
    }
    (new dvrHelpFrame(path))->Show();
    return 1;
}
