/*
 * Drives a box of 16 digital inputs, 16 outputs and an RS-485 transmitter through a replaceable
 * driver chosen by the board's settings. The constructor registers the settings and builds the
 * first driver. Each update() re-checks the driver settings, lets the driver do its upkeep,
 * exchanges input and output words, follows the RS-485 speed and publishes the byte count. Outputs
 * set between polls are only recorded and reach the driver at the next pollDigitalIO(). The lock
 * is recursive because locked methods call each other, for example update() reaching openRS485()
 * through followDriverSettings().
 */
#include "devices/usbdio/dvrBoard_usbdio.h"

#include <string_view>

#include "core/console/dvrCommand.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "devices/usbdio/dvrGpioLineList.h"
#include "devices/usbdio/dvrUsbdioLinuxDriver.h"
#include "devices/usbdio/dvrUsbdioSimulatedDriver.h"

namespace {

std::string translated(const char* text) {
    return dvrTranslation::translate(text);
}

bool is(std::string_view key, std::string_view word) {
    return dvrText::equalsIgnoringCase(key, word);
}

// Registers a text setting and gives it its starting value.
void textSetting(dvrSettingSet& s, const char* key, const char* label, const char* help, const char* value) {
    s.addSetting(key, translated(label), translated(help), dvrSettingKind::text, 0x20);
    s.setText(key, value);
}

// Check boxes start cleared.
void checkBox(dvrSettingSet& s, const char* key, const char* label, const char* help) {
    s.addSetting(key, translated(label), translated(help), dvrSettingKind::checkBox, 0x10);
    s.setInt(key, 0);
}

// The lines of a list setting; a list that cannot be read gives no lines and says so.
std::vector<unsigned> lineList(const dvrSettingSet& s, const char* key) {
    std::string text = s.getText(key);
    std::optional<std::vector<unsigned>> lines = dvrGpioLineList::parse(text);
    if (lines)
        return *lines;
    // The bad value is cut to 100 characters and made one line, so the warning stays a single
    // short line. The empty result gives that direction no lines.
    text = dvrText::singleLine(dvrText::cut(text, 100));
    logWarning("[BOARD] USBDIO: \"%s\" `%s' is not a list of at most 16 GPIO lines such as 0-7,12.", key,
               text.c_str());
    return {};
}

} // namespace

dvrBoard_usbdio::dvrBoard_usbdio() {
    dvrSettingSet& s = *getSettings();
    s.addSetting("rs_speed", translated("RS-485 port speed"),
                 translated("Speed of the RS-485 controller on the USB-DIO device, normally 9600bps."),
                 dvrSettingKind::choice, 0x14);
    s.addChoice(translated("Disabled"), 0);
    // One choice per speed index, labelled with its rate. The stored value is the index itself,
    // which openRS485() and update() compare.
    for (int index = dvrUsbdioDriver::lowestSpeedIndex; index <= dvrUsbdioDriver::highestSpeedIndex; ++index)
        s.addChoice(dvrTranslatedMessage::compose("%d bps", "%d",
                                                  {std::to_string(dvrUsbdioDriver::bitsPerSecond(index))}),
                    index);
    s.setInt("rs_speed", 0);
    s.addSetting(
        "protocol", translated("Protocol type"),
        translated("The protocol type selection affects the number of data bytes sent at a time. If the "
                   "protocol isn't listed, select the bytes manually"),
        dvrSettingKind::choice, 0x14);
    s.addChoice(translated("4 bytes"), 4);
    s.addChoice(translated("5 bytes"), 5);
    s.addChoice(translated("6 bytes"), 6);
    s.addChoice(translated("7 (Pelco-D)"), 7);
    s.addChoice(translated("8 (Pelco-P)"), 8);
    s.setInt("protocol", 8);
    s.setText("icon", "resources/buttons/io_icon_small.png");
    s.addSetting("", translated("USB DI/O settings"), dvrSettingKind::heading, 0x280);
    s.addSetting("dataflow", translated("Data transferred"), dvrSettingKind::text, 0x828);
    // The driver: the simulated box unless this computer's own lines are chosen.
    s.addSetting(
        "iodriver", translated("I/O driver"),
        translated("Where the inputs, outputs and RS-485 port are: a simulated box, or GPIO lines and a "
                   "serial port of this computer."),
        dvrSettingKind::choice, 0x14);
    s.addChoice(translated("Simulated"), simulated);
    s.addChoice(translated("GPIO lines and serial port"), gpioAndSerial);
    s.setInt("iodriver", simulated);
    textSetting(
        s, "gpiochip", "GPIO chip",
        "The GPIO chip of the inputs and outputs: a path, name, label or number. Empty: no digital lines.",
        "");
    textSetting(s, "gpio_in", "Input lines",
                "Up to 16 line offsets such as 0-7,12; input 1 is the first listed.", "0-15");
    textSetting(s, "gpio_out", "Output lines",
                "Up to 16 line offsets such as 0-7,12; output 1 is the first listed.", "16-31");
    checkBox(s, "gpio_activelow", "Lines active low", "The lines are on when their level is low.");
    textSetting(s, "rs485port", "RS-485 serial port", "The serial device of the RS-485 adapter.",
                "/dev/ttyUSB0");
    checkBox(s, "rs485rts", "RS-485 mode of the adapter",
             "The adapter switches its transmitter by RTS: the kernel raises RTS while sending.");
    // publishedBytes_ starts at -1, so this first call publishes "0 bytes". driver_ is still null,
    // so followDriverSettings() always builds the first driver here.
    publishDataflow();
    followDriverSettings();
}

dvrBoard_usbdio::~dvrBoard_usbdio() {
    detachObject();
    close();
}

// Builds a text fingerprint of the settings the driver is made from, one value per line.
// followDriverSettings() rebuilds the driver only when the fingerprint differs. RS-485 speed and
// protocol are not part of it, so changing them keeps the driver.
std::string dvrBoard_usbdio::driverSettings() const {
    const dvrSettingSet& s = *getSettings();
    if (s.getInt("iodriver") != gpioAndSerial)
        return "simulated";
    std::string text = "linux";
    for (const char* key : {"gpiochip", "gpio_in", "gpio_out", "rs485port"})
        text += '\n' + s.getText(key);
    for (const char* key : {"gpio_activelow", "rs485rts"})
        text += '\n' + std::to_string(s.getInt(key));
    return text;
}

std::unique_ptr<dvrUsbdioDriver> dvrBoard_usbdio::makeDriver() const {
    const dvrSettingSet& s = *getSettings();
    if (s.getInt("iodriver") != gpioAndSerial)
        return std::make_unique<dvrUsbdioSimulatedDriver>();
    dvrUsbdioLinuxDriver::Configuration configuration;
    configuration.chip = s.getText("gpiochip");
    // Without a chip no line lists are read, and the driver gets no inputs or outputs.
    if (!configuration.chip.empty()) {
        configuration.inputs = lineList(s, "gpio_in");
        configuration.outputs = lineList(s, "gpio_out");
    }
    configuration.activeLow = s.getInt("gpio_activelow") != 0;
    configuration.rs485Port = s.getText("rs485port");
    configuration.rtsOnSend = s.getInt("rs485rts") != 0;
    return std::make_unique<dvrUsbdioLinuxDriver>(std::move(configuration));
}

void dvrBoard_usbdio::followDriverSettings() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::string settings = driverSettings();
    // Unchanged settings with a driver in place cost nothing.
    if (driver_ && settings == driverSettings_)
        return;
    // The new driver starts with the transmitter closed and no remembered failure. When the board
    // is open, the driver is opened with all outputs off. A transmitter that was open before is
    // started again on it.
    bool transmitterWasOpen = rs485Open_;
    if (driver_)
        driver_->close();
    driver_ = makeDriver();
    driverSettings_ = settings;
    rs485Open_ = false;
    rs485Speed_ = 0;
    failedSpeed_ = 0;
    if (opened_) {
        driver_->open();
        driver_->writeOutputs(0);
    }
    // The board's port keeps working: the new driver's transmitter starts at once.
    if (transmitterWasOpen)
        openRS485();
}

bool dvrBoard_usbdio::open() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    followDriverSettings();
    // followDriverSettings() may already have opened a new driver when the board was open; the
    // isOpen() check keeps it from being opened twice. Always reports success.
    if (!driver_->isOpen())
        driver_->open();
    opened_ = true;
    return true;
}

bool dvrBoard_usbdio::close() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only an opened board closes its driver; the transmitter state is forgotten either way.
    if (opened_ && driver_)
        driver_->close();
    opened_ = false;
    rs485Open_ = false;
    rs485Speed_ = 0;
    return true;
}

int dvrBoard_usbdio::setDigitalOutput(int index, bool on) {
    if (index < 0 || index >= lineCount)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only recorded here; pollDigitalIO() writes it to the driver.
    outputs_[static_cast<std::size_t>(index)] = on;
    return 1;
}

int dvrBoard_usbdio::getDigitalInput(int index) {
    if (index < 0 || index >= lineCount)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Returns the state from the last poll, not a fresh read.
    return inputs_[static_cast<std::size_t>(index)] ? 1 : 0;
}

int dvrBoard_usbdio::getPreviousDigitalInput(int index) const {
    if (index < 0 || index >= lineCount)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return previousInputs_[static_cast<std::size_t>(index)] ? 1 : 0;
}

int dvrBoard_usbdio::pollDigitalIO() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!opened_)
        return 0;
    // The state is saved before the read, so getPreviousDigitalInput() gives the poll before this
    // one. Bit n of the input word is input n, and output n becomes bit n: outputs 0 and 3 on give
    // 0x0009.
    previousInputs_ = inputs_;
    std::uint16_t word = driver_->readInputs();
    std::uint16_t outputs = 0;
    for (int line = 0; line < lineCount; ++line) {
        inputs_[static_cast<std::size_t>(line)] = (word >> line) & 1;
        if (outputs_[static_cast<std::size_t>(line)])
            outputs = static_cast<std::uint16_t>(outputs | (1u << line));
    }
    driver_->writeOutputs(outputs);
    return 1;
}

bool dvrBoard_usbdio::openRS485() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    int speed = getSettings()->getInt("rs_speed");
    if (speed < dvrUsbdioDriver::lowestSpeedIndex || speed > dvrUsbdioDriver::highestSpeedIndex)
        return false;
    // An open transmitter is reported as open without touching the driver.
    if (rs485Open_)
        return true;
    auto now = std::chrono::steady_clock::now();
    // A start that failed at this speed is not tried again for 5 seconds; a different speed is
    // tried at once.
    if (failedSpeed_ == speed && now - failedAt_ < rs485Retry)
        return false;
    int bytes = getSettings()->getInt("protocol");
    // The protocol's byte count is passed for both byte arguments.
    unsigned code = driver_->initialiseRs485(speed, rs485Mode, bytes, bytes);
    logMessage("USBDIO: Opened RS485 for output with speed %d (code=%u)", speed, code);
    if (code != dvrUsbdioDriver::success) {
        failedSpeed_ = speed;
        failedAt_ = now;
        return false;
    }
    failedSpeed_ = 0;
    rs485Open_ = true;
    rs485Speed_ = speed;
    return true;
}

int dvrBoard_usbdio::writeRS485(const std::uint8_t* bytes, int length) {
    // Writes must be 1 to 1024 bytes from a non-null buffer.
    if (!bytes || length <= 0 || length > largestRs485Write)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A disabled or failed transmitter sends nothing, and nothing is counted.
    if (!openRS485())
        return 0;
    int sent = driver_->sendRs485(bytes, length);
    // Only positive send counts are added to the published total.
    if (sent > 0)
        bytesSent_ += sent;
    return sent;
}

bool dvrBoard_usbdio::closeRS485() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Only the board's record is cleared; the driver is not called. The next openRS485() starts
    // the transmitter again.
    rs485Open_ = false;
    rs485Speed_ = 0;
    return true;
}

void dvrBoard_usbdio::update() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    followDriverSettings();
    driver_->maintain();
    pollDigitalIO();
    int speed = getSettings()->getInt("rs_speed");
    // A speed change closes the transmitter and reopens it at the new speed; speed 0 leaves it
    // closed.
    if (speed != rs485Speed_) {
        closeRS485();
        if (speed != 0)
            openRS485();
    }
    publishDataflow();
}

void dvrBoard_usbdio::publishDataflow() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The setting is written only when the count has changed since it was last published.
    if (bytesSent_ == publishedBytes_)
        return;
    publishedBytes_ = bytesSent_;
    getSettings()->setText("dataflow",
                           dvrTranslatedMessage::compose("%d bytes", "%d", {std::to_string(bytesSent_)}));
}

long long dvrBoard_usbdio::bytesSent() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return bytesSent_;
}

dvrUsbdioSimulatedDriver* dvrBoard_usbdio::simulatedDriver() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // dynamic_cast gives null for any driver but the simulated one.
    return dynamic_cast<dvrUsbdioSimulatedDriver*>(driver_.get());
}

int dvrBoard_usbdio::applySet(const dvrCommand& command) {
    // The base class handles the command first. Only "int" values for sim_input_on or
    // sim_input_off go further, and their result replaces the base one: 1 when the input was set,
    // 0 when it is out of range or the driver is not simulated.
    int result = dvrBoard::applySet(command);
    const std::string& key = command.argument(2);
    if (!is(command.argument(3), "int") || !(is(key, "sim_input_on") || is(key, "sim_input_off")))
        return result;
    // Scripted inputs of the simulated box, for tests and the demo.
    int input = dvrText::toInt(command.argument(4));
    if (dvrUsbdioSimulatedDriver* box = simulatedDriver()) {
        if (input < 0 || input >= lineCount)
            return 0;
        box->setInput(input, is(key, "sim_input_on"));
        return 1;
    }
    return 0;
}
