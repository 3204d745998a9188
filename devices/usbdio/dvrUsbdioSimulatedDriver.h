#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "devices/usbdio/dvrUsbdioDriver.h"

// A box that is always there: it keeps both words, lets tests and the demo set its inputs, and
// logs every RS-485 byte with the transmitter's parameters.
class dvrUsbdioSimulatedDriver : public dvrUsbdioDriver {
public:
    struct Transmitter {
        int speedIndex = 0; // 0: never initialised
        int mode = 0;
        int sendBytes = 0;
        int receiveBytes = 0;
        int initialisations = 0;
    };

    bool isOpen() const override;
    bool open() override;
    void close() override;
    std::uint16_t readInputs() override;
    void writeOutputs(std::uint16_t outputs) override;
    unsigned initialiseRs485(int speedIndex, int mode, int sendBytes, int receiveBytes) override;
    int sendRs485(const std::uint8_t* bytes, int length) override;

    // Scripted inputs, 0-based; other indexes are ignored.
    void setInput(int input, bool on);
    std::uint16_t outputs() const;
    Transmitter transmitter() const;
    std::vector<std::uint8_t> sentBytes() const;

private:
    mutable std::mutex lock_;
    bool open_ = false;
    std::uint16_t inputs_ = 0;
    std::uint16_t outputs_ = 0;
    Transmitter transmitter_;
    std::vector<std::uint8_t> sent_;
};
