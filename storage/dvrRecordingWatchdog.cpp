/*
 * Keeps the clock time of the last stored frame, in seconds, and restarts capture through the
 * console when it grows too old.
 */
#include "storage/dvrRecordingWatchdog.h"

#include "core/console/dvrConsole.h"
#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"

dvrRecordingWatchdog::dvrRecordingWatchdog(dvrStorageClock clock) : clock_(std::move(clock)), lastStored_(clock_()) {}

void dvrRecordingWatchdog::noteStored() { lastStored_ = clock_(); }

bool dvrRecordingWatchdog::due(bool enabled, int delayMinutes) {
    if (!enabled)
        return false;
    const std::int64_t now = clock_();
    // Counts whole minutes by integer division. With a delay of 5, 359 s gives 5 and is not due;
    // 360 s gives 6 and is due.
    if ((now - lastStored_) / 60 <= delayMinutes)
        return false;
    lastStored_ = now;
    return true;
}

void dvrRecordingWatchdog::check() {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    if (settings == nullptr || !due(settings->getInt("recordwd") != 0, settings->getInt("recordwddelay")))
        return;
    if (dvrConsole* console = dvrConsole::instance()) {
        console->post("stop");
        console->post("start");
    }
}
