/*
 * Implements the watch loop and the one restart. run checks the poll file and the recorder every
 * checkInterval and appends a marker each time it finds the file emptied. It leaves the loop in
 * one of four ways: an orderly "die", recorder and file both gone, the recorder gone without
 * "die", or the grace period passing since the last emptying. The last two go through restart,
 * whose result decides the exit code.
 */
#include "tools/watchdog/dvrRecorderSupervisor.h"

#include <thread>
#include <utility>

#include "tools/watchdog/dvrDetachedLauncher.h"

dvrRecorderSupervisor::dvrRecorderSupervisor(dvrWatchedProcess recorder, dvrRecorderCommand command,
                                             dvrPollFile pollFile, std::chrono::seconds grace,
                                             dvrRestartLog log)
    : recorder_(recorder), command_(std::move(command)), pollFile_(std::move(pollFile)), grace_(grace),
      log_(std::move(log)) {}

int dvrRecorderSupervisor::run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastEmptied = Clock::now();
    // A "die" found before the recorder has emptied the file once is left over from the last
    // run: the new recorder's watchdog thread may not have had its first cycle yet.
    bool seenEmptied = false;
    while (true) {
        dvrPollFile::State state = pollFile_.state();
        // A stale "die" with the recorder still running falls through to the grace check below, so
        // a recorder that never empties the file is still restarted.
        if (state == dvrPollFile::State::die && (seenEmptied || !recorder_.isRunning())) {
            log_.write("The recorder (process " + std::to_string(recorder_.pid()) +
                       ") shut down; watch ended.");
            return 0;
        }
        bool running = recorder_.isRunning();
        // The recorder's directory or poll file is gone with the recorder: nothing to restart.
        if (state == dvrPollFile::State::missing && !running) {
            log_.write("The recorder (process " + std::to_string(recorder_.pid()) + ") and " + pollFile_.path() +
                       " are gone; watch ended.");
            return 0;
        }
        Clock::time_point now = Clock::now();
        // A recorder that ended without "die" crashed or was killed: no need to wait any longer.
        if (!running && state != dvrPollFile::State::die)
            return restart(std::chrono::duration_cast<std::chrono::seconds>(now - lastEmptied)) ? 0 : 1;
        if (state == dvrPollFile::State::empty) {
            seenEmptied = true;
            lastEmptied = now;
            pollFile_.appendMarker();
        } else {
            if (state == dvrPollFile::State::missing)
                pollFile_.appendMarker();
            // Example: grace 30 s and the file last found empty at t = 0: the check at t = 30 s
            // restarts with a silence of 30 s. A missing file gets a marker appended but still
            // counts towards the grace.
            if (now - lastEmptied >= grace_)
                return restart(std::chrono::duration_cast<std::chrono::seconds>(now - lastEmptied)) ? 0 : 1;
        }
        std::this_thread::sleep_for(checkInterval);
    }
}

bool dvrRecorderSupervisor::restart(std::chrono::seconds silence) {
    if (recorder_.isRunning())
        log_.write("The recorder (process " + std::to_string(recorder_.pid()) + ") has not emptied " +
                   pollFile_.path() + " for " + std::to_string(silence.count()) + " s; restarting it.");
    else
        log_.write("The recorder (process " + std::to_string(recorder_.pid()) + ") ended without \"die\" in " +
                   pollFile_.path() + "; restarting it.");
    // A hung recorder is killed first; the restart goes ahead even when it has not ended within
    // killPatience, and true is returned whenever launch gives a pid.
    if (recorder_.isRunning()) {
        log_.write("Killing the old recorder (process " + std::to_string(recorder_.pid()) + ").");
        if (!recorder_.killAndWait(killPatience))
            log_.write("The old recorder has not ended yet; starting the new one anyway.");
    }
    std::string problem;
    pid_t started = dvrDetachedLauncher::launch(command_, problem);
    if (started < 0) {
        log_.write("Cannot start " + command_.description() + ": " + problem);
        return false;
    }
    log_.write("Started " + command_.description() + " as process " + std::to_string(started) + ".");
    return true;
}
