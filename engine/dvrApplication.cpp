/*
 * Brings the recorder up and down in a fixed order around process-wide services. It starts with
 * directories, language and log, then a single-instance check. Next come the console, core,
 * settings, ports, storage, capture, user interface and watchdog. initialise must succeed before
 * the rest runs. shutDown, which the destructor also calls, undoes the start-up in roughly reverse
 * order. Each phase reports progress through step, which goes to the user interface when one
 * exists and to the log otherwise. The initialised_ flag makes each end run at most once per
 * start.
 */
#include "engine/dvrApplication.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "cameras/dvrCamera.h"
#include "core/application/dvrDirectoryTable.h"
#include "core/application/dvrSingleInstanceCheck.h"
#include "core/config/dvrLocaleReader.h"
#include "core/console/dvrConsole.h"
#include "core/dialog/dvrUserInterface.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/log/dvrLogFile.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "core/watchdog/dvrOKThread.h"
#include "core/watchdog/dvrWatchdogProgram.h"
#include "devices/dvrBoardContainer.h"
#include "devices/dvrPortTable.h"
#include "engine/dvrCore.h"
#include "engine/dvrRuleStartUp.h"
#include "storage/dvrStorageStartUp.h"

namespace {

// Logs that a part is left out; used when the board kind that the first-run tasks need is absent.
void skipped(const char* what) { logMessage("[CORE] %s is not part of this build yet; skipped.\n", what); }

} // namespace

dvrApplication::dvrApplication() : dvrApplication(Options{}) {}

dvrApplication::dvrApplication(Options options) : options_(std::move(options)) {
    // The main-loop timeout is forced into the class's allowed range before the OK thread ever
    // receives it.
    options_.mainLoopTimeoutSeconds =
        std::clamp(options_.mainLoopTimeoutSeconds, minimumMainLoopTimeout, maximumMainLoopTimeout);
}

// Destruction alone is enough to stop everything that initialise started.
dvrApplication::~dvrApplication() { shutDown(); }

void dvrApplication::step(const char* text, int percent) {
    // An empty text skips translation and logging but still moves the progress bar, which the last
    // cleaning steps rely on.
    std::string translated = *text ? dvrTranslation::translate(text) : std::string();
    if (dvrUserInterface* userInterface = dvrUserInterface::instance())
        userInterface->updateProgress(percent, translated);
    else if (!translated.empty())
        logMessage("%s", translated.c_str());
}

bool dvrApplication::initialise() {
    // A second call does nothing and reports success. A failed first call leaves initialised_
    // false, so initialise can run again.
    if (initialised_)
        return true;
    dvrDirectoryTable::setStartDirectory(dvrDirectoryTable::currentDirectory());
    // The language is chosen before anything shows a text; catalogues come with the languages.
    std::string language =
        dvrLocaleReader::languageName(dvrDirectoryTable::directory(dvrDirectoryTable::settings) + "/settings.mrd");
    if (options_.chooseLanguage)
        options_.chooseLanguage(language);

    // mkdir results are not checked, so directories that already exist are simply left as they
    // are.
    for (int number : {dvrDirectoryTable::program, dvrDirectoryTable::gallery, dvrDirectoryTable::layouts})
        mkdir(dvrDirectoryTable::directory(number).c_str(), 0755);
    // The settings directory gets owner-only mode 0700, unlike the 0755 of the others.
    mkdir(dvrDirectoryTable::directory(dvrDirectoryTable::settings).c_str(), 0700);

    if (options_.openLog) {
        dvrLogFile::openProgramLog(dvrDirectoryTable::directory(dvrDirectoryTable::program));
        logOpened_ = true;
    }
    if (!language.empty())
        logVerbose("[LANG] Language `%s' chosen in the settings.\n", language.c_str());

    instanceCheck_ = std::make_unique<dvrSingleInstanceCheck>(options_.lockDirectory);
    // When another instance is running, the log is closed again and initialised_ stays false. The
    // later shutDown then runs no shut-down sequence.
    if (instanceCheck_->isAnotherRunning()) {
        std::string text = dvrTranslation::translate("Another program instance is already running, aborting.");
        if (dvrUserInterface* userInterface = dvrUserInterface::instance())
            userInterface->showMessage(programName, text, dvrUserInterface::Icon::error);
        else
            logError("%s", text.c_str());
        instanceCheck_.reset();
        if (logOpened_)
            dvrLogFile::closeProgramLog();
        logOpened_ = false;
        return false;
    }

    // The OK thread must exist before startUpSequence, which registers the main loop with it.
    dvrOKThread::create(dvrDirectoryTable::directory(dvrDirectoryTable::pollFile));
    initialised_ = true;
    startUpSequence();
    return true;
}

void dvrApplication::startUpSequence() {
    dvrUserInterface* userInterface = dvrUserInterface::instance();
    std::string starting = dvrTranslation::translate("Starting up...");
    if (userInterface)
        userInterface->beginProgress(programName, starting);
    else
        logMessage("%s", starting.c_str());

    dvrRuleStartUp::createRuleSet();
    // Reset because shutDownSequence leaves quitting_ true; the console's Quit command sets it
    // again.
    quitting_ = false;

    step("Starting console services...", 5);
    dvrConsole* console = dvrConsole::create();
    console->setSettingsDirectory(dvrDirectoryTable::directory(dvrDirectoryTable::settings));
    // Quit only sets quitting_ and returns 1; it tears nothing down itself.
    console->setHandler("Quit", [this](const dvrCommand&) {
        quitting_ = true;
        return 1;
    });
    if (options_.addCommands)
        options_.addCommands(*console);

    step("Starting the core engine...", 5);
    dvrCore* core = dvrCore::create();
    core->registerCommands(*console);
    dvrRuleStartUp::connect(*console, *core);

    step("Initializing default objects...", 5);
    dvrGlobalSettings::create();
    dvrPortTable* ports = dvrPortTable::create();
    // The lookup asks dvrCore::instance on every call instead of capturing core, so it always
    // follows whichever core exists at call time.
    ports->setBoardLookup([](std::string_view name) -> dvrBoard* {
        dvrCore* core = dvrCore::instance();
        return core ? core->boards().findBoardExactly(name) : nullptr;
    });
    dvrPortTable::installSettingReactions();

    step("Initializing settings...", 20);
    dvrGlobalSettings::applyDefaults();
    dvrOKThread::installSettingReactions();
    dvrLogFile::installSettingReactions();

    step("Starting database...", 40);
    const std::string settingsDirectory = dvrDirectoryTable::directory(dvrDirectoryTable::settings);
    // The database starts before the file system, and both start before capture is started below.
    dvrStorageStartUp::startDatabase(settingsDirectory);

    step("Starting filesystem...", 50);
    // A missing recording space is only reported. Start-up carries on, and capture still starts.
    if (!dvrStorageStartUp::startFileSystem(settingsDirectory)) {
        std::string text = dvrTranslation::translate("No recordings space has been properly set up!Nothing will be recorded!");
        if (userInterface)
            userInterface->showMessage(programName, text, dvrUserInterface::Icon::error);
        else
            logError("%s", text.c_str());
    }

    step("Starting capture...", 60);
    // settings.mrd is run as console commands first, so whatever it sets up is in place before
    // start is issued.
    console->run("run settings.mrd");
    console->run("start");

    step("Starting user interface...", 70);
    if (options_.startUserInterface)
        options_.startUserInterface();
    else
        logMessage("%s (%s) started.", programName, buildText);

    step("Starting watchdog...", 90);
    if (options_.startWatchdogProgram)
        startWatchdogProgram();

    step("Ready.", 100);
    shuttingDown_ = false;
    if (userInterface)
        userInterface->endProgress();

    // Registered only after start-up finishes, so the slower steps above are not timed against the
    // main-loop limit. reportMainLoopAlive reports for the same module.
    if (dvrOKThread* watchdog = dvrOKThread::instance())
        watchdog->registerModule(dvrOKThread::moduleOf(this), options_.mainLoopTimeoutSeconds, "main loop");

    dvrSettingSet* settings = dvrGlobalSettings::instance();
    // Any non-zero value runs the tasks. The flag is then set to 0 either way, so a cancelled
    // dialog is not offered again.
    if (settings->getInt("firstrun") != 0)
        runFirstRunTasks();
    settings->setInt("firstrun", 0);
}

void dvrApplication::runFirstRunTasks() {
    // The tasks add capture boards; without that board kind there is nothing to offer.
    if (!dvrBoardContainer::hasKind("xecap")) {
        skipped("The capture board of the first-run tasks");
        return;
    }
    dvrUserInterface* userInterface = dvrUserInterface::instance();
    dvrConsole* console = dvrConsole::instance();
    dvrCore* core = dvrCore::instance();
    // If the user interface, console or core is missing, the tasks are skipped silently, and the
    // caller still clears firstrun.
    if (!userInterface || !console || !core)
        return;
    std::string question = dvrTranslatedMessage::compose(
        "This is the first time %s is run on this computer.\nThe following dialogs will allow you to do automated "
        "tasks\nto speed up the system setup.",
        "%s", {programName});
    // A fresh recorder without cameras records nothing, so confirming is the expected answer.
    if (userInterface->ask(programName, question, dvrUserInterface::Buttons::okCancel, dvrUserInterface::Answer::ok) !=
        dvrUserInterface::Answer::ok)
        return;

    struct Task {
        int cameras;
        int framerate;
    };
    // Every task gives the same product of cameras and framerate, 96: 16×6, 24×4 and 32×3.
    static constexpr Task tasks[] = {{16, 6}, {24, 4}, {32, 3}};
    std::vector<std::string> items;
    for (const Task& task : tasks)
        items.push_back(
            dvrTranslatedMessage::compose("Add a XeCap100 board and %d cameras", "%d", {std::to_string(task.cameras)}));
    // The first task is offered already chosen.
    std::vector<int> chosen =
        userInterface->chooseItems(dvrTranslation::translate("Select tasks to run"), items, {0});
    // Sorted so the chosen tasks run in list order, whatever order the dialog returns.
    std::sort(chosen.begin(), chosen.end());

    userInterface->beginProgress(programName, dvrTranslation::translate("Executing the commands..."));
    int progress = 0;
    for (int index : chosen) {
        if (index < 0 || index >= static_cast<int>(std::size(tasks)))
            continue;
        const Task& task = tasks[index];
        // Progress rises by 10 per task, so all three tasks end at 30 before endProgress.
        progress = std::min(100, progress + 10);
        userInterface->updateProgress(progress);
        // Every task uses the board name XeCap1. Cameras are named XeCap1_1 upwards, while their
        // inputs count from 0.
        console->run("AddCard xecap XeCap1");
        for (int input = 0; input < task.cameras; ++input) {
            std::string name = "XeCap1_" + std::to_string(input + 1);
            console->run("AddCamera XeCap1 " + std::to_string(input) + " " + name);
            // A camera that AddCamera did not create is skipped rather than failing the task.
            if (dvrCamera* camera = core->findCamera(name))
                camera->getSettings()->changeInt("framerate", task.framerate);
        }
    }
    userInterface->endProgress();
}

void dvrApplication::startWatchdogProgram() {
    // Looked for in both program directories the table provides.
    std::string program = dvrWatchdogProgram::find({dvrDirectoryTable::directory(dvrDirectoryTable::program),
                                                      dvrDirectoryTable::programDirectory()});
    watchdogProgram_ = std::make_unique<dvrWatchdogProgram>();
    // If the program is not found or fails to start, this only warns, and the recorder keeps
    // running without it.
    if (program.empty() || !watchdogProgram_->start(program))
        logWarning("[CORE] mirdal-watchdog cannot be started; nobody will restart the recorder if it stops.\n");
}

void dvrApplication::reportMainLoopAlive() {
    // Does nothing when no OK thread exists, as after shutDownSequence has destroyed it.
    if (dvrOKThread* watchdog = dvrOKThread::instance())
        watchdog->reportAlive(dvrOKThread::moduleOf(this));
}

void dvrApplication::reapChildren() {
    // Does nothing if startWatchdogProgram never ran.
    if (watchdogProgram_)
        watchdogProgram_->reap();
}

void dvrApplication::shutDown() {
    // Only the first call after a successful initialise runs the sequence. Later calls, including
    // the destructor's, only release the instance check, reap and close the log.
    if (initialised_) {
        initialised_ = false;
        shutDownSequence();
    }
    instanceCheck_.reset();
    reapChildren();
    if (logOpened_) {
        dvrLogFile::closeProgramLog();
        logOpened_ = false;
    }
}

void dvrApplication::shutDownSequence() {
    dvrUserInterface* userInterface = dvrUserInterface::instance();
    std::string shuttingDown = dvrTranslation::translate("Shutting down...");
    if (userInterface)
        userInterface->beginProgress(programName, shuttingDown);
    else
        logMessage("%s", shuttingDown.c_str());

    quitting_ = true;
    shuttingDown_ = true;
    // markShutDown comes before the main loop is unregistered, and both happen before any service
    // is stopped.
    if (dvrOKThread* watchdog = dvrOKThread::instance()) {
        watchdog->markShutDown();
        watchdog->unregisterModule(dvrOKThread::moduleOf(this));
    }

    step("Shutting down user interface...", 10);
    if (options_.stopUserInterface)
        options_.stopUserInterface();

    step("Shutting down capture...", 30);
    // Capture is stopped through the console while the core and storage it uses still exist.
    if (dvrConsole* console = dvrConsole::instance())
        console->run("stop");

    step("Shutting down program core...", 40);
    // Board ports close through their boards, so the ports go before the boards.
    dvrPortTable::removeSettingReactions();
    dvrPortTable::destroy();
    dvrCore::destroy();

    step("Shutting down file system...", 50);
    // Capture has stopped: the frames still queued are written and their rows committed.
    dvrStorageStartUp::stopFileSystem();
    dvrStorageStartUp::stopDatabase();

    step("Shutting console services...", 60);
    // The console goes only after the core, which registered its commands on it.
    dvrConsole::destroy();

    step("Shutting down watchdog...", 65);
    // The OK thread is destroyed after the storage shut-down, so it outlives the slowest stops.
    dvrOKThread::destroy();
    dvrRuleStartUp::destroyRuleSet();

    step("Cleaning up...", 70);
    // These empty steps only advance the bar to 80 and 90.
    step("", 80);
    step("", 90);
    dvrLogFile::removeSettingReactions();
    // Settings go last, after the log's setting reactions have been removed.
    dvrGlobalSettings::destroy();
    if (userInterface)
        userInterface->endProgress();
}
