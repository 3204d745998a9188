/*
 * Base dome driver: turns pan, tilt, zoom, preset and label requests into four-byte payloads of a
 * zero byte, a command byte and two data bytes. Speeds are clamped to -100..100 and scaled to
 * 0..63 before they go out. The attach methods record a port of the port table. writeFrame asks
 * again for a missing board or device port at most once per portRetry, and warns when frames do
 * not get through. The base send accepts every payload and writes nothing.
 */
#include "ptz/dvrDome.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/log/dvrLog.h"
#include "devices/dvrPortTable.h"
#include "ptz/dvrDomePortWarnings.h"

namespace {

std::uint8_t tiltBits(int tilt) {
    // Zero sets no bit on any axis, so ptz(0, 0, 0) sends command byte 0.
    return tilt > 0 ? 0x10 : tilt < 0 ? 0x08 : 0;
}

std::uint8_t panBits(int pan) {
    return pan > 0 ? 0x02 : pan < 0 ? 0x04 : 0;
}

std::uint8_t zoomBits(int zoom) {
    return zoom > 0 ? 0x20 : zoom < 0 ? 0x40 : 0;
}

} // namespace

int dvrDome::clampSpeed(int speed) {
    return std::clamp(speed, lowestSpeed, highestSpeed);
}

std::uint8_t dvrDome::wireSpeed(int speed) {
    // For example, 100 becomes 63, and -50 becomes 50 * 63 / 100 = 31 in integer arithmetic; 150
    // is clamped to 100 first.
    return static_cast<std::uint8_t>(std::abs(clampSpeed(speed)) * highestWireSpeed / highestSpeed);
}

bool dvrDome::attachBoardPort(std::string_view boardName, int address) {
    address_ = address;
    boardName_ = std::string(boardName);
    // The device path is cleared because askForPort prefers a board name whenever one is set.
    devicePath_.clear();
    dvrPortTable* table = dvrPortTable::instance();
    port_ = table ? askForPort(*table) : noPort;
    return port_ > 0;
}

bool dvrDome::attachComPort(int port, int address) {
    address_ = address;
    port_ = port;
    dvrPortTable* table = dvrPortTable::instance();
    // port_ is kept even when the number is out of range, so port() reports what was asked for.
    if (!table || port < 1 || port > dvrPortTable::portCount)
        return false;
    if (table->isOpen(port))
        return true;
    // A board's port keeps its board; only a line of this computer is reconfigured.
    if (table->kind(port) == dvrPortTable::Kind::board)
        return table->open(port);
    return table->configure(port, dvrPortTable::Kind::com, dvrPortTable::initialSpeed);
}

bool dvrDome::attachDevicePort(std::string_view path, int address) {
    address_ = address;
    // The board name is cleared, or askForPort would keep choosing the board's port over the
    // device.
    boardName_.clear();
    devicePath_ = std::string(path);
    dvrPortTable* table = dvrPortTable::instance();
    port_ = table ? askForPort(*table) : noPort;
    return port_ > 0;
}

int dvrDome::askForPort(dvrPortTable& table) {
    // The time is stamped on every ask, so writeFrame waits a full portRetry before asking again.
    portAsked_ = std::chrono::steady_clock::now();
    if (!boardName_.empty())
        return table.findOrAddBoardPort(boardName_);
    return devicePath_.empty() ? noPort : table.findOrAddDevicePort(devicePath_);
}

bool dvrDome::pan(int speed) {
    lastPan_ = clampSpeed(speed);
    // A zero speed is recorded as the last pan but sends nothing.
    if (lastPan_ == 0)
        return true;
    return send({0, panBits(lastPan_), wireSpeed(lastPan_), 0});
}

bool dvrDome::tilt(int speed) {
    lastTilt_ = clampSpeed(speed);
    if (lastTilt_ == 0)
        return true;
    // Positive is up here, the opposite of ptz.
    return send({0, tiltBits(-lastTilt_), 0, wireSpeed(lastTilt_)});
}

bool dvrDome::ptz(int pan, int tilt, int zoom) {
    lastPan_ = clampSpeed(pan);
    lastTilt_ = clampSpeed(tilt);
    lastZoom_ = clampSpeed(zoom);
    std::uint8_t command = panBits(lastPan_) | tiltBits(lastTilt_) | zoomBits(lastZoom_);
    return send({0, command, wireSpeed(lastPan_), wireSpeed(lastTilt_)});
}

bool dvrDome::zoom(int direction) {
    if (direction == 0)
        return true;
    // Only the sign counts: every nonzero direction sends a zoom command with zero data bytes, and
    // lastZoom_ is not changed.
    return send({0, zoomBits(direction), 0, 0});
}

bool dvrDome::presetStore(int preset) {
    if (preset < lowestStoredPreset || preset > highestByte) {
        logVerbose("[DOME CONTROL] Preset %d cannot be stored; presets are 1 to 255.", preset);
        return false;
    }
    return send({0, 0x03, 0, static_cast<std::uint8_t>(preset)});
}

bool dvrDome::presetGoto(int preset) {
    return sendWithByte("preset", 0x07, preset);
}

bool dvrDome::textSet(int column, int character) {
    if (column < 0 || column > highestByte || character < 0 || character > highestByte) {
        logVerbose("[DOME CONTROL] Text column %d and character %d must be 0 to 255.", column, character);
        return false;
    }
    return send({0, 0x15, static_cast<std::uint8_t>(column), static_cast<std::uint8_t>(character)});
}

bool dvrDome::send(const dvrDomePayload&) {
    return true;
}

bool dvrDome::sendWithByte(const char* what, std::uint8_t command, int value) {
    if (value < 0 || value > highestByte) {
        logVerbose("[DOME CONTROL] The %s number %d is out of range 0 to 255; nothing sent.", what, value);
        return false;
    }
    return send({0, command, 0, static_cast<std::uint8_t>(value)});
}

bool dvrDome::writeFrame(const std::uint8_t* bytes, int length) {
    dvrPortTable* table = dvrPortTable::instance();
    // Only noPort is asked for again; a dome that was never attached keeps port 0.
    if (table && port_ == noPort && std::chrono::steady_clock::now() - portAsked_ >= portRetry)
        port_ = askForPort(*table);
    // Without a table or a positive port, nothing is written and written stays 0, so the step
    // below fails.
    int written = table && port_ > 0 ? table->write(port_, bytes, length) : 0;
    if (written == length) {
        dvrDomePortWarnings::markWorking(port_);
        // A success clears the warning flag, so a later loss of the port warns again.
        warnedWithoutPort_ = false;
        return true;
    }
    if (port_ <= 0 || port_ > dvrPortTable::portCount) {
        if (!warnedWithoutPort_)
            logWarning("[DOME CONTROL] A dome has no usable port; its commands fail until it gets one.");
        warnedWithoutPort_ = true;
    } else if (dvrDomePortWarnings::markFailed(port_)) {
        logWarning("[DOME CONTROL] Dome frames do not reach port %d; commands fail until it works again.",
                   port_);
    }
    return false;
}
