/*
 * Simulates the box in memory. Every member takes lock_, so tests or a demo on another thread can
 * set inputs and read outputs, transmitter parameters and sent bytes while the driver is in use.
 * initialiseRs485 only records its arguments and counts the calls. sendRs485 appends to a byte log
 * capped at largestLog.
 */
#include "devices/usbdio/dvrUsbdioSimulatedDriver.h"

namespace {
// The log keeps the newest bytes only, so a long demo never grows without end.
constexpr std::size_t largestLog = 1 << 20;
} // namespace

bool dvrUsbdioSimulatedDriver::isOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return open_;
}

bool dvrUsbdioSimulatedDriver::open() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = true;
    return true;
}

void dvrUsbdioSimulatedDriver::close() {
    std::lock_guard<std::mutex> guard(lock_);
    open_ = false;
}

std::uint16_t dvrUsbdioSimulatedDriver::readInputs() {
    std::lock_guard<std::mutex> guard(lock_);
    return inputs_;
}

void dvrUsbdioSimulatedDriver::writeOutputs(std::uint16_t outputs) {
    std::lock_guard<std::mutex> guard(lock_);
    outputs_ = outputs;
}

unsigned dvrUsbdioSimulatedDriver::initialiseRs485(int speedIndex, int mode, int sendBytes,
                                                   int receiveBytes) {
    std::lock_guard<std::mutex> guard(lock_);
    transmitter_.speedIndex = speedIndex;
    transmitter_.mode = mode;
    transmitter_.sendBytes = sendBytes;
    transmitter_.receiveBytes = receiveBytes;
    ++transmitter_.initialisations;
    return success;
}

int dvrUsbdioSimulatedDriver::sendRs485(const std::uint8_t* bytes, int length) {
    // Checked before locking: a null pointer or a non-positive length sends nothing and returns 0.
    if (!bytes || length <= 0)
        return 0;
    std::lock_guard<std::mutex> guard(lock_);
    // Before any initialisation nothing is logged and 0 is returned. The same happens after an
    // initialisation with speed index 0.
    if (transmitter_.speedIndex == 0)
        return 0;
    sent_.insert(sent_.end(), bytes, bytes + length);
    // Only the oldest bytes are dropped: a full log that receives 10 more bytes loses its first
    // 10.
    if (sent_.size() > largestLog)
        sent_.erase(sent_.begin(), sent_.begin() + static_cast<std::ptrdiff_t>(sent_.size() - largestLog));
    return length;
}

void dvrUsbdioSimulatedDriver::setInput(int input, bool on) {
    // Only indexes 0-15 are shifted, so the bit always fits the 16-bit word.
    if (input < 0 || input >= 16)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    // Input 3 gives bit 8.
    auto bit = static_cast<std::uint16_t>(1u << input);
    inputs_ = static_cast<std::uint16_t>(on ? inputs_ | bit : inputs_ & ~bit);
}

std::uint16_t dvrUsbdioSimulatedDriver::outputs() const {
    std::lock_guard<std::mutex> guard(lock_);
    return outputs_;
}

dvrUsbdioSimulatedDriver::Transmitter dvrUsbdioSimulatedDriver::transmitter() const {
    std::lock_guard<std::mutex> guard(lock_);
    return transmitter_;
}

std::vector<std::uint8_t> dvrUsbdioSimulatedDriver::sentBytes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return sent_;
}
