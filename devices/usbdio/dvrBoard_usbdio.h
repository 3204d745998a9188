#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "devices/dvrBoard.h"
#include "devices/usbdio/dvrUsbdioDriver.h"

class dvrUsbdioSimulatedDriver;

// The USB box with 16 digital inputs, 16 digital outputs and an RS-485 transmitter for domes. It
// feeds no cameras. Its driver is the simulated box or GPIO lines and a serial device ("iodriver");
// a change of the driver's settings takes effect at the next refresh or open.
//
// Threads: everything runs on the GUI thread; the lock only keeps the driver in one piece.
class dvrBoard_usbdio : public dvrBoard {
public:
    static constexpr int lineCount = 16;
    static constexpr int largestRs485Write = 1024;
    static constexpr int rs485Mode = 1;
    // A transmitter that failed to start is tried again after this long.
    static constexpr std::chrono::seconds rs485Retry{5};
    enum Driver { simulated = 0, gpioAndSerial = 1 };

    dvrBoard_usbdio();
    ~dvrBoard_usbdio() override;

    bool open() override;
    bool close() override;
    int getInputCount() const override { return 0; }
    int getCameraType(int) const override { return 0; }
    int getDigitalInputCount() const override { return lineCount; }
    int getDigitalOutputCount() const override { return lineCount; }
    int setDigitalOutput(int index, bool on) override;
    int getDigitalInput(int index) override;
    int pollDigitalIO() override;
    std::string getTypeName() const override { return "USBDIO"; }
    void update() override;

    bool hasRS485() const override { return true; }
    bool openRS485() override;
    int writeRS485(const std::uint8_t* bytes, int length) override;
    bool closeRS485() override;

    int applySet(const dvrCommand& command) override;

    // Whether input i changed at the last poll: its state then, before.
    int getPreviousDigitalInput(int index) const;
    long long bytesSent() const;
    // The simulated box, null with another driver.
    dvrUsbdioSimulatedDriver* simulatedDriver() const;

private:
    // The driver the settings describe, made anew when they changed since it was made.
    void followDriverSettings();
    std::string driverSettings() const;
    std::unique_ptr<dvrUsbdioDriver> makeDriver() const;
    void publishDataflow();

    mutable std::recursive_mutex lock_;
    std::unique_ptr<dvrUsbdioDriver> driver_;
    std::string driverSettings_;
    bool opened_ = false;
    std::array<bool, lineCount> inputs_{};
    std::array<bool, lineCount> previousInputs_{};
    std::array<bool, lineCount> outputs_{};
    bool rs485Open_ = false;
    int rs485Speed_ = 0;
    // The last failed start of the transmitter, at that speed.
    int failedSpeed_ = 0;
    std::chrono::steady_clock::time_point failedAt_{};
    long long bytesSent_ = 0;
    long long publishedBytes_ = -1;
};
