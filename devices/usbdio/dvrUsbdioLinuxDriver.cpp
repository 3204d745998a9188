/*
 * Drives the box from a GPIO chip and a serial port. open marks the driver open and tries the
 * chip. readInputs and writeOutputs pack and unpack the 16-bit words against the configured line
 * lists. maintain asks for a missing chip again once retryInterval has passed since the last
 * attempt. outputs_ keeps the last word even while there are no lines, so connectLines hands it to
 * a fresh request as the initial levels. chipWarned_ limits each loss and each return to one log
 * line.
 */
#include "devices/usbdio/dvrUsbdioLinuxDriver.h"

#include <cerrno>
#include <cstring>

#include "core/log/dvrLog.h"
#include "devices/usbdio/dvrGpioLines_libgpiod.h"

dvrUsbdioLinuxDriver::dvrUsbdioLinuxDriver(Configuration configuration, LineMaker makeLines)
    : configuration_(std::move(configuration)), makeLines_(std::move(makeLines)) {
    // No maker given: the lines come from libgpiod.
    if (!makeLines_)
        makeLines_ = [] { return std::make_unique<dvrGpioLines_libgpiod>(); };
}

dvrUsbdioLinuxDriver::~dvrUsbdioLinuxDriver() {
    close();
}

bool dvrUsbdioLinuxDriver::open() {
    open_ = true;
    connectLines();
    // An unplugged box still opens, so it keeps its board and configuration.
    return true;
}

void dvrUsbdioLinuxDriver::close() {
    lines_.reset();
    serial_.close();
    open_ = false;
}

void dvrUsbdioLinuxDriver::connectLines() {
    // Nothing to do with no chip configured or with lines already held. Every real attempt stamps
    // lastAttempt_, so maintain then waits a full interval.
    if (configuration_.chip.empty() || lines_)
        return;
    lastAttempt_ = Clock::now();
    std::unique_ptr<dvrGpioLines> lines = makeLines_();
    if (!lines->request(configuration_.chip, configuration_.inputs, configuration_.outputs,
                        configuration_.activeLow, outputLevels())) {
        if (!chipWarned_)
            logWarning("[BOARD] USBDIO: GPIO chip `%s' cannot be used (%s); inputs read 0 until it is back.",
                       configuration_.chip.c_str(), lines->lastError().c_str());
        chipWarned_ = true;
        return;
    }
    if (chipWarned_)
        logMessage("[BOARD] USBDIO: GPIO chip `%s' is back.", configuration_.chip.c_str());
    chipWarned_ = false;
    lines_ = std::move(lines);
}

// Called when a read or write fails. It drops the lines and restarts the retry interval, so
// maintain asks again only after retryInterval.
void dvrUsbdioLinuxDriver::linesLost() {
    if (!chipWarned_)
        logWarning("[BOARD] USBDIO: GPIO chip `%s' went away (%s); inputs read 0 until it is back.",
                   configuration_.chip.c_str(), lines_ ? lines_->lastError().c_str() : "");
    chipWarned_ = true;
    lines_.reset();
    lastAttempt_ = Clock::now();
}

std::vector<int> dvrUsbdioLinuxDriver::outputLevels() const {
    std::vector<int> levels(configuration_.outputs.size(), 0);
    // Bit i of the word drives the i-th configured output line: outputs {4, 9} with word 0b10 give
    // levels {0, 1}. Lines past the sixteenth stay 0.
    for (std::size_t line = 0; line < levels.size() && line < 16; ++line)
        levels[line] = (outputs_ >> line) & 1;
    return levels;
}

std::uint16_t dvrUsbdioLinuxDriver::readInputs() {
    if (!lines_)
        return 0;
    std::vector<int> values;
    if (!lines_->readInputs(values)) {
        linesLost();
        return 0;
    }
    std::uint16_t word = 0;
    // Bit i is set when the i-th configured input reads nonzero: values {0, 1, 1} give 0b110 = 6.
    for (std::size_t input = 0; input < values.size() && input < 16; ++input)
        if (values[input] != 0)
            word = static_cast<std::uint16_t>(word | (1u << input));
    return word;
}

void dvrUsbdioLinuxDriver::writeOutputs(std::uint16_t outputs) {
    // Stored before any write, so a word written while the chip is missing is applied when the
    // lines return.
    outputs_ = outputs;
    if (lines_ && !lines_->writeOutputs(outputLevels()))
        linesLost();
}

void dvrUsbdioLinuxDriver::maintain() {
    bool due = Clock::now() - lastAttempt_ >= configuration_.retryInterval;
    if (open_ && !lines_ && !configuration_.chip.empty() && due)
        connectLines();
}

unsigned dvrUsbdioLinuxDriver::initialiseRs485(int speedIndex, int, int, int) {
    // The mode and byte counts shape the vendor box's transfers; a serial device sends bytes as
    // they come.
    int speed = bitsPerSecond(speedIndex);
    // A bad index is refused before the port is touched: index 6 gives badSpeed.
    if (speed == 0)
        return badSpeed;
    if (!serial_.open(configuration_.rs485Port, speed))
        return portNotOpened;
    if (configuration_.rtsOnSend) {
        int error = serial_.enableRs485RtsOnSend();
        // A port without RS-485 mode is warned about only once per driver, and it is still used
        // and still answers success.
        if (error != 0 && !rs485ModeWarned_) {
            logWarning("[BOARD] USBDIO: %s has no RS-485 mode (%s); used as a plain serial line.",
                       configuration_.rs485Port.c_str(), std::strerror(error));
            rs485ModeWarned_ = true;
        }
    }
    return success;
}

int dvrUsbdioLinuxDriver::sendRs485(const std::uint8_t* bytes, int length) {
    return serial_.write(bytes, length);
}
