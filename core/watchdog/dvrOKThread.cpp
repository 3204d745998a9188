/*
 * Runs the process-wide software watchdog. create builds one dvrOKThread and starts its jthread,
 * whose loop checks the module table each cycle and then either empties the poll file or, after a
 * grace wait, kills the process. Worker threads register, report and unregister through the table,
 * stamped with the environment's clock, while the thread only reads it. pollFileLock_ orders
 * emptying against markShutDown, and the thread writes "die" as it ends. Setting reactions
 * re-register the automatic-restart pseudo-module when "autoreboot" or "autorebootdelay" changes.
 */
#include "core/watchdog/dvrOKThread.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/log/dvrLog.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingLines.h"
#include "core/settings/dvrSettingSet.h"

namespace {

// The watchdog that instance returns; destroy swaps it to null before deleting the object.
std::atomic<dvrOKThread*> theWatchdog{nullptr};

// Yields fallback while the global settings do not exist yet.
int globalInt(const char* key, int fallback) {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    return settings ? settings->getInt(key) : fallback;
}

} // namespace

dvrOKThread* dvrOKThread::instance() {
    return theWatchdog.load();
}

// The thread is started before the pointer is published, so instance() hands out a watchdog whose
// thread already runs.
dvrOKThread* dvrOKThread::create(std::string pollFilePath,
                                 std::unique_ptr<dvrWatchdogEnvironment> environment) {
    if (!theWatchdog.load()) {
        auto* watchdog = new dvrOKThread(std::move(pollFilePath), std::move(environment));
        watchdog->start();
        theWatchdog.store(watchdog);
    }
    return theWatchdog.load();
}

// Removing the reactions first keeps a later setting change from reaching a watchdog under
// deletion; the destructor then stops the thread, which writes "die".
void dvrOKThread::destroy() {
    removeSettingReactions();
    delete theWatchdog.exchange(nullptr);
}

void dvrOKThread::installSettingReactions() {
    // A value of 1 switches the restart on with the stored delay (minimumRebootDays without
    // settings); any other value only removes the pseudo-module.
    dvrSettingLines::setGlobalReaction("autoreboot", [](int value) {
        if (dvrOKThread* watchdog = instance())
            watchdog->setAutomaticReboot(value == 1, globalInt("autorebootdelay", minimumRebootDays));
    });
    // A new delay matters only while "autoreboot" is 1; it then restarts the countdown from now.
    dvrSettingLines::setGlobalReaction("autorebootdelay", [](int value) {
        dvrOKThread* watchdog = instance();
        if (watchdog && globalInt("autoreboot", 0) == 1)
            watchdog->setAutomaticReboot(true, value);
    });
}

void dvrOKThread::removeSettingReactions() {
    dvrSettingLines::setGlobalReaction("autoreboot", nullptr);
    dvrSettingLines::setGlobalReaction("autorebootdelay", nullptr);
}

// For example, 0 becomes 3 and 45 becomes 30.
int dvrOKThread::clampedRebootDays(int days) {
    return std::clamp(days, minimumRebootDays, maximumRebootDays);
}

dvrOKThread::dvrOKThread(std::string pollFilePath, std::unique_ptr<dvrWatchdogEnvironment> environment)
    : pollFile_(std::move(pollFilePath)),
      environment_(environment ? std::move(environment) : std::make_unique<dvrWatchdogEnvironment>()) {}

dvrOKThread::~dvrOKThread() {
    stop();
}

// The lock lets concurrent calls create at most one thread; a second call finds it joinable and
// does nothing.
void dvrOKThread::start() {
    std::lock_guard<std::mutex> guard(threadLock_);
    if (!thread_.joinable())
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

// request_stop wakes the wait in run, so join returns soon, after the thread has written "die".
void dvrOKThread::stop() {
    std::lock_guard<std::mutex> guard(threadLock_);
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
}

// Setting the flag under the same lock that emptyPollFile takes means no emptying can follow and
// overwrite "die".
void dvrOKThread::markShutDown() {
    std::lock_guard<std::mutex> guard(pollFileLock_);
    shutDownMarked_ = true;
    if (!pollFile_.writeDie())
        logError("[WATCHDOG] Cannot write \"die\" into the poll file %s\n", pollFile_.path().c_str());
}

// The time-out counts from now, so a new module has its full time before its first report.
void dvrOKThread::registerModule(Module module, int timeOutSeconds, std::string_view name) {
    modules_.add(module, std::chrono::seconds(timeOutSeconds), name, environment_->now());
}

void dvrOKThread::reportAlive(Module module) {
    modules_.reportAlive(module, environment_->now());
}

void dvrOKThread::unregisterModule(Module module) {
    modules_.remove(module);
}

// Re-adding resets the last report, so every change restarts the countdown; for example, 7 days
// gives 604800 seconds.
void dvrOKThread::setAutomaticReboot(bool on, int days) {
    unregisterModule(automaticRebootModule);
    // Clamped before multiplying, so no value of the setting can overflow the time-out.
    if (on)
        registerModule(automaticRebootModule, clampedRebootDays(days) * secondsPerDay, automaticRebootName);
}

// The first cycle runs before any wait; a stop during the wait breaks out, and the loop always
// ends in markShutDown.
void dvrOKThread::run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        runCycle(stop);
        if (!environment_->wait(cycleInterval, stop))
            break;
    }
    markShutDown();
}

void dvrOKThread::runCycle(std::stop_token stop) {
    std::optional<std::string> failed = modules_.lastFailed(environment_->now());
    // With "swwatchdog" off (or no settings yet) the watchdog is off: a silent module must not
    // make the external program restart the recorder either, so the file is still emptied.
    if (failed && softwareWatchdogOn()) {
        logWarning("Failure detected (module %s)! Waiting for restart...\n", failed->c_str());
        // A stop during this grace wait returns without killing and without emptying the file.
        if (!environment_->wait(killDelay, stop))
            return;
        // A process that was stopped (SIGSTOP, a suspended machine) finds every module silent
        // when it goes on: a module that has reported since is alive after all.
        if (modules_.lastFailed(environment_->now()) && softwareWatchdogOn()) {
            environment_->killOwnProcess();
            return;
        }
        logWarning("Module %s reports again; no restart.\n", failed->c_str());
        return;
    }
    // Reached when no module has failed or the watchdog setting is off.
    emptyPollFile();
}

// errno is taken inside the lock right after the attempt, before logging can change it.
void dvrOKThread::emptyPollFile() {
    bool emptied = true;
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(pollFileLock_);
        if (shutDownMarked_)
            return;
        emptied = pollFile_.empty();
        error = errno;
    }
    // Once is enough: the same problem would otherwise fill the log every cycle.
    if (!emptied && !pollFileProblemReported_) {
        logError("[WATCHDOG] Cannot empty the poll file %s: %s\n", pollFile_.path().c_str(),
                 std::error_code(error, std::generic_category()).message().c_str());
        pollFileProblemReported_ = true;
    } else if (emptied) {
        pollFileProblemReported_ = false;
    }
}

// Missing settings count as off.
bool dvrOKThread::softwareWatchdogOn() {
    return globalInt("swwatchdog", 0) != 0;
}
