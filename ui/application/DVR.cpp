/*
 * Runs the recorder under wxWidgets. configure stores options and an input descriptor in
 * file-level variables that OnInit copies. OnInit builds the window user interface, gives the
 * application callbacks that open and close the windows, and initialises it while a timer already
 * ticks. onRefresh then drives signals, console input, refresh, displays and the orderly end
 * through endModalDialogs, tearDownWindows and ExitMainLoop; OnExit shuts the application down.
 */
#include "ui/application/DVR.h"

#include <unistd.h>

#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/sound.h>

#include "core/application/dvrDirectoryTable.h"
#include "core/application/dvrTerminationSignals.h"
#include "core/console/dvrConsole.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/users/dvrUserList.h"
#include "engine/dvrCore.h"
#include "ui/application/dvrToolkitLog.h"
#include "ui/dialogs/dvrWindowLoginPrompt.h"
#include "ui/language/dvrLanguage.h"
#include "ui/setup/dvrSetupWindow.h"
#include "ui/dialogs/dvrWindowUserInterface.h"
#include "ui/windows/dvrInterface.h"
#include "ui/windows/dvrMainWindow.h"

wxIMPLEMENT_APP_NO_MAIN(DVR);

namespace {

dvrApplication::Options configuredOptions;
int configuredInput = STDIN_FILENO;
// Set first thing in OnInit, so wasStarted tells whether OnInit ran.
bool started = false;

void playSound(const std::string& name) {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    // Sounds play only while "sfx" is non-zero; the file is <sounds directory>/<name>.wav, played
    // asynchronously.
    if (!settings || settings->getInt("sfx") == 0)
        return;
    std::string path = dvrDirectoryTable::directory(dvrDirectoryTable::sounds) + "/" + name + ".wav";
    // A missing or unplayable sound is no reason to bother anybody.
    wxLogNull quiet;
    wxSound::Play(wxString::FromUTF8(path.c_str()), wxSOUND_ASYNC);
}

} // namespace

void DVR::configure(dvrApplication::Options options, int inputDescriptor) {
    configuredOptions = std::move(options);
    configuredInput = inputDescriptor;
}

bool DVR::wasStarted() { return started; }

bool DVR::OnInit() {
    started = true;
    dvrToolkitLog::install();
    wxInitAllImageHandlers();
    SetAppName("Mirdal DVR");
    userInterface_ = std::make_unique<dvrWindowUserInterface>();
    loginPrompt_ = std::make_unique<dvrWindowLoginPrompt>();
    input_ = std::make_unique<dvrInputLines>(configuredInput);
    dvrUserInterface::install(userInterface_.get());

    dvrApplication::Options options = configuredOptions;
    options.startUserInterface = [this] {
        dvrSetupWindow::registerWindow();
        dvrInterface::Environment environment;
        environment.isQuitting = [this] { return application_ && application_->isQuitting(); };
        environment.userInterface = userInterface_.get();
        environment.loginPrompt = loginPrompt_.get();
        environment.languageName = [] { return dvrLanguage::currentName(); };
        dvrInterface* manager = dvrInterface::create(std::move(environment));
        dvrConsole* console = dvrConsole::instance();
        if (console)
            manager->registerCommands(*console);
        if (dvrCore* core = dvrCore::instance())
            core->users().setSoundPlayer(playSound);
        dvrSettingSet* settings = dvrGlobalSettings::instance();
        // Without settings the start mode is 1, which opens no window; 0 opens the live window and
        // 2 the setup window through console commands.
        int startMode = settings ? settings->getInt("startmode") : 1;
        if (console && startMode == 0)
            console->run("openwindow live");
        else if (console && startMode == 2)
            console->run("openwindow setup");
    };
    options.stopUserInterface = [this] { tearDownWindows(); };
    application_ = std::make_unique<dvrApplication>(options);

    userInterface_->showSplash(dvrDirectoryTable::directory(dvrDirectoryTable::images) + "/startlogo.png");
    // During start-up the timer only watches for SIGINT and SIGTERM, which end the start-up's
    // dialogs; the recorder then quits as soon as it is up.
    refresh_.SetOwner(this);
    Bind(wxEVT_TIMER, &DVR::onRefresh, this);
    refresh_.Start(refreshIntervalMilliseconds);
    startingUp_ = true;
    // startingUp_ stays true across initialise, so onRefresh, ticking from any dialog loop opened
    // meanwhile, only watches for termination signals.
    bool initialised = application_->initialise();
    startingUp_ = false;
    // On failure the timer stops and the user interface is uninstalled, undoing what OnInit set
    // up, before false is returned.
    if (!initialised) {
        refresh_.Stop();
        userInterface_->endProgress();
        dvrUserInterface::install(nullptr);
        return false;
    }
    logMessage("[CORE] Recorder running with windows.\n");
    // A signal during start-up only ended the dialogs; the quit it asks for is run here, once
    // initialise has finished.
    if (signalledDuringStartUp_)
        if (dvrConsole* console = dvrConsole::instance())
            console->run("quit");
    return true;
}

int DVR::OnExit() {
    refresh_.Stop();
    if (application_)
        application_->shutDown();
    // The interface is uninstalled only while the installed one is still this one.
    if (dvrUserInterface::instance() == userInterface_.get())
        dvrUserInterface::install(nullptr);
    userInterface_.reset();
    return 0;
}

void DVR::endModalDialogs() {
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
}

// windowsDown_ makes any later call do nothing, whether it comes from stopUserInterface or from
// the quitting tick.
void DVR::tearDownWindows() {
    if (windowsDown_)
        return;
    windowsDown_ = true;
    dvrInterface::destroy();
    // Help pages and anything else still open go too, or the toolkit would keep running.
    for (wxWindow* window : wxTopLevelWindows)
        if (!window->IsBeingDeleted())
            window->Destroy();
}

void DVR::runInputLine(std::string line) {
    dvrConsole* console = dvrConsole::instance();
    if (!console)
        return;
    console->runTyped(line, [](std::string_view text) {
        std::string whole(text);
        whole.push_back('\n');
        std::size_t written = 0;
        // Loops over partial writes; an error or a zero-byte write drops the rest of the output.
        while (written < whole.size()) {
            ssize_t count = write(STDOUT_FILENO, whole.data() + written, whole.size() - written);
            if (count <= 0)
                return;
            written += static_cast<std::size_t>(count);
        }
    });
}

void DVR::onRefresh(wxTimerEvent&) {
    if (!application_)
        return;
    if (startingUp_) {
        if (dvrTerminationSignals::take()) {
            signalledDuringStartUp_ = true;
            endModalDialogs();
        }
        return;
    }
    application_->reportMainLoopAlive();
    if (application_->isQuitting()) {
        // A modal dialog's loop cannot end the program: the dialogs end, and the outermost tick
        // takes the windows down.
        if (tickDepth_ > 0) {
            // This tick is nested inside an outer tick's dialog loop (tickDepth_ above zero);
            // ending the dialogs lets the outer tick return, and a later outermost tick stops the
            // timer and takes the windows down.
            endModalDialogs();
            return;
        }
        endModalDialogs();
        refresh_.Stop();
        tearDownWindows();
        ExitMainLoop();
        return;
    }
    ++tickDepth_;
    auto now = std::chrono::steady_clock::now();
    // sinceLast is the gap to the previous tick; at twice the refresh interval or more, the
    // display update below is skipped for this tick.
    auto sinceLast = lateness_.tick(now);
    application_->reapChildren();
    dvrConsole* console = dvrConsole::instance();
    // After start-up, a termination signal becomes the console's quit command.
    if (console && dvrTerminationSignals::take())
        console->run("quit");
    // readingInput_ and refreshing_ keep a nested tick, such as one from a dialog opened by a
    // command, from starting a second input read or Refresh while one runs; readAvailable gets
    // isQuitting as its stop test.
    if (!readingInput_ && !application_->isQuitting() && input_->hasInput()) {
        readingInput_ = true;
        input_->readAvailable([this](std::string line) { runInputLine(std::move(line)); },
                              [this] { return application_->isQuitting(); });
        readingInput_ = false;
    }
    dvrInterface* manager = dvrInterface::instance();
    if (manager)
        manager->refreshTick();
    if (!refreshing_ && !application_->isQuitting() && (console = dvrConsole::instance())) {
        refreshing_ = true;
        console->run("Refresh");
        refreshing_ = false;
    }
    // A late tick skips the displays, so a lagging recorder catches up on its real work.
    if ((manager = dvrInterface::instance()) && sinceLast < std::chrono::milliseconds(2 * refreshIntervalMilliseconds))
        manager->updateDisplays();
    lateness_.reportEveryMinute(now, "[UI]");
    --tickDepth_;
}
