/*
 * Maps the 1-based speed index onto its bit rate: index 3 gives speeds[2] = 9600, and anything
 * outside 1-5 gives 0.
 */
#include "devices/usbdio/dvrUsbdioDriver.h"

int dvrUsbdioDriver::bitsPerSecond(int speedIndex) {
    static constexpr int speeds[] = {2400, 4800, 9600, 19200, 28800};
    if (speedIndex < lowestSpeedIndex || speedIndex > highestSpeedIndex)
        return 0;
    return speeds[speedIndex - lowestSpeedIndex];
}
