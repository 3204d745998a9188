/*
 * Keeps the watchdog modules in registration order under one mutex, each with its last report,
 * time-out and shortened name. Worker threads add, report and remove entries, while the watchdog
 * thread asks lastFailed each cycle.
 */
#include "core/watchdog/dvrWatchdogModuleTable.h"

#include <algorithm>

#include "core/text/dvrText.h"

// A module already present gets a second entry; reportAlive and remove act on the first match
// only.
void dvrWatchdogModuleTable::add(Module module, std::chrono::seconds timeOut, std::string_view name,
                                 std::chrono::milliseconds now) {
    Entry entry{module, now, std::chrono::duration_cast<std::chrono::milliseconds>(timeOut),
                dvrText::cut(name, maximumNameLength)};
    std::lock_guard<std::mutex> guard(lock_);
    entries_.push_back(std::move(entry));
}

void dvrWatchdogModuleTable::reportAlive(Module module, std::chrono::milliseconds now) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.module == module; });
    if (found != entries_.end())
        found->lastReport = now;
}

bool dvrWatchdogModuleTable::remove(Module module) {
    std::lock_guard<std::mutex> guard(lock_);
    auto found =
        std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.module == module; });
    if (found == entries_.end())
        return false;
    entries_.erase(found);
    return true;
}

// Walks from the newest entry, so the latest registered failure is named. Example: time-out 60 s
// and last report at 100000 ms fail at now 160000 ms.
std::optional<std::string> dvrWatchdogModuleTable::lastFailed(std::chrono::milliseconds now) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry)
        if (now - entry->lastReport >= entry->timeOut)
            return entry->name;
    return std::nullopt;
}

std::size_t dvrWatchdogModuleTable::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return entries_.size();
}
