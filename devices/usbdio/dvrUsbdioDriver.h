#pragma once

#include <cstdint>

// What the USB digital I/O box's library offers: open and close the device, its 16-bit input and
// output words, and an RS-485 transmitter. One implementation simulates the box; another drives
// GPIO lines and a serial device of this computer.
class dvrUsbdioDriver {
public:
    // The result of a successful transmitter initialisation.
    static constexpr unsigned success = 0;
    static constexpr int lowestSpeedIndex = 1;
    static constexpr int highestSpeedIndex = 5;

    virtual ~dvrUsbdioDriver() = default;

    virtual bool isOpen() const = 0;
    virtual bool open() = 0;
    virtual void close() = 0;
    // Bit i is input i.
    virtual std::uint16_t readInputs() = 0;
    // Bit i is output i.
    virtual void writeOutputs(std::uint16_t outputs) = 0;
    // Speed index 1-5 (2400, 4800, 9600, 19200, 28800 bit/s), mode, and the bytes sent and
    // received at a time. success, or a code of the driver's own.
    virtual unsigned initialiseRs485(int speedIndex, int mode, int sendBytes, int receiveBytes) = 0;
    // The bytes that reached the line.
    virtual int sendRs485(const std::uint8_t* bytes, int length) = 0;
    // Once per refresh: a chance to win back hardware that went away.
    virtual void maintain() {}

    // bit/s of a speed index, 0 for anything else.
    static int bitsPerSecond(int speedIndex);
};
