/*
 * Builds a simulated driver at manual pace with the default card count and the given chip type and
 * channel count, installs it through dvrXecapDriver::use for the object's lifetime, and passes
 * nullptr on destruction.
 */
#include "tests/support/devices/dvrXecapTestDriver.h"

dvrXecapTestDriver::dvrXecapTestDriver(int chipType, int channelCount)
    : driver_(std::make_shared<dvrXecapSimulatedDriver>(dvrXecapSimulatedCard::Pace::manual,
                                                        dvrXecapSimulatedDriver::defaultCardCount, chipType,
                                                        channelCount)) {
    // driver_ keeps its own shared reference, so card() reaches the same driver that was
    // installed.
    dvrXecapDriver::use(driver_);
}

dvrXecapTestDriver::~dvrXecapTestDriver() {
    dvrXecapDriver::use(nullptr);
}
