#include "ptz/dvrDomePortWarnings.h"

#include <array>
#include <atomic>

#include "devices/dvrPortTable.h"

namespace {

// Slot 0 takes numbers outside the table, which no write ever reaches.
std::array<std::atomic<bool>, dvrPortTable::portCount + 1> failed{};

std::atomic<bool>& slot(int port) {
    return failed[port >= 1 && port <= dvrPortTable::portCount ? static_cast<std::size_t>(port) : 0];
}

} // namespace

bool dvrDomePortWarnings::markFailed(int port) {
    return !slot(port).exchange(true);
}

void dvrDomePortWarnings::markWorking(int port) {
    slot(port).store(false);
}
