/*
 * Holds the process-wide driver that boards use, behind one lock. current creates the simulated
 * driver the first time it is asked with none chosen. use replaces the choice, while boards
 * already holding the old driver keep their own shared pointer to it.
 */
#include "devices/xecap/dvrXecapDriver.h"

#include <mutex>

#include "devices/xecap/dvrXecapSimulatedDriver.h"

namespace {
std::mutex driverLock;
std::shared_ptr<dvrXecapDriver> chosenDriver;
} // namespace

std::shared_ptr<dvrXecapDriver> dvrXecapDriver::current() {
    std::lock_guard<std::mutex> guard(driverLock);
    if (!chosenDriver)
        chosenDriver = std::make_shared<dvrXecapSimulatedDriver>();
    return chosenDriver;
}

void dvrXecapDriver::use(std::shared_ptr<dvrXecapDriver> driver) {
    std::lock_guard<std::mutex> guard(driverLock);
    chosenDriver = std::move(driver);
}
