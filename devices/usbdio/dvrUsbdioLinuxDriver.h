#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/dvrSerialPort.h"
#include "devices/usbdio/dvrGpioLines.h"
#include "devices/usbdio/dvrUsbdioDriver.h"

// The box built from parts of this computer: its digital lines on a GPIO chip (a USB GPIO
// expander, say) and its RS-485 transmitter on a serial device (a USB RS-485 adapter).
//
// The chip may be missing or unplugged: that is logged once, inputs then read 0 and outputs are
// kept, and the lines are asked for again every 5 s and given the kept outputs when they return.
// RS-485 works without any chip.
class dvrUsbdioLinuxDriver : public dvrUsbdioDriver {
public:
    struct Configuration {
        std::string chip; // empty: no digital lines
        std::vector<unsigned> inputs;
        std::vector<unsigned> outputs;
        bool activeLow = false;
        std::string rs485Port;
        // Kernel RS-485 mode: the adapter raises RTS while sending.
        bool rtsOnSend = false;
        // How often a missing chip is asked for again.
        std::chrono::milliseconds retryInterval{5000};
    };
    using LineMaker = std::function<std::unique_ptr<dvrGpioLines>()>;
    using Clock = std::chrono::steady_clock;

    // The lines are libgpiod's unless a maker is given (tests give a fake).
    explicit dvrUsbdioLinuxDriver(Configuration configuration, LineMaker makeLines = {});
    ~dvrUsbdioLinuxDriver() override;

    bool isOpen() const override { return open_; }
    bool open() override;
    void close() override;
    std::uint16_t readInputs() override;
    void writeOutputs(std::uint16_t outputs) override;
    unsigned initialiseRs485(int speedIndex, int mode, int sendBytes, int receiveBytes) override;
    int sendRs485(const std::uint8_t* bytes, int length) override;
    void maintain() override;

    bool hasLines() const { return lines_ != nullptr; }

    // Codes initialiseRs485 answers besides success.
    static constexpr unsigned badSpeed = 1;
    static constexpr unsigned portNotOpened = 2;

private:
    void connectLines();
    void linesLost();
    std::vector<int> outputLevels() const;

    Configuration configuration_;
    LineMaker makeLines_;
    bool open_ = false;
    std::unique_ptr<dvrGpioLines> lines_;
    std::uint16_t outputs_ = 0;
    bool chipWarned_ = false;
    Clock::time_point lastAttempt_{};
    dvrSerialPort serial_;
    bool rs485ModeWarned_ = false;
};
