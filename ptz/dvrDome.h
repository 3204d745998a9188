#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "ptz/dvrDomePayload.h"

class dvrPortTable;

// A dome driver: turns pan, tilt, zoom, presets and labels into frames on a numbered port of the
// port table. This base is the driver of a camera without a dome protocol: it accepts every
// operation and sends nothing. Operations answer true when what they had to send reached the line
// whole (or there was nothing to send), false when a frame was refused or did not get out.
class dvrDome {
public:
    static constexpr int lowestSpeed = -100;
    static constexpr int highestSpeed = 100;
    // Speeds arrive as -100..100 and leave as 0..63.
    static constexpr int highestWireSpeed = 63;
    static constexpr int highestAddress = 64;
    // Presets the dome can store; 0 is not a preset.
    static constexpr int lowestStoredPreset = 1;
    static constexpr int highestByte = 255;
    static constexpr int flipPreset = 33;
    static constexpr int zeroPanPreset = 34;
    // Port values besides a table number.
    static constexpr int notAttached = 0;
    static constexpr int noPort = -1;
    // A board or device port that could not be made is asked for again at a write after this
    // long, so a dome set up while its board's transmitter was off, or before its serial adapter
    // was plugged in, starts working once it is there.
    static constexpr std::chrono::seconds portRetry{1};

    dvrDome() = default;
    virtual ~dvrDome() = default;
    dvrDome(const dvrDome&) = delete;
    dvrDome& operator=(const dvrDome&) = delete;

    // The RS-485 port of a board: the table's port for it, added when there is none (-1 when it
    // cannot be made).
    virtual bool attachBoardPort(std::string_view boardName, int address);
    // Port "COMn" of the table, configured at 9600 bit/s when it is not open.
    virtual bool attachComPort(int port, int address);
    // A serial device by path, on a port of the table that domes naming the same path share.
    virtual bool attachDevicePort(std::string_view path, int address);
    virtual bool isAttached() const { return false; }

    // Positive pan turns right, positive tilt goes up (unlike ptz), both -100..100.
    virtual bool pan(int speed);
    virtual bool tilt(int speed);
    // Pan right, tilt down and zoom in for positive values, each -100..100; 0, 0, 0 stops.
    virtual bool ptz(int pan, int tilt, int zoom);
    // Positive opens, negative closes.
    virtual bool iris(int /*direction*/) { return true; }
    // Positive focuses far, negative near, 0 stops.
    virtual bool focus(int /*direction*/) { return true; }
    // Positive zooms in (tele), negative out (wide).
    virtual bool zoom(int direction);
    // Only presets 1-255 can be stored.
    virtual bool presetStore(int preset);
    virtual bool presetSave(int preset) { return presetStore(preset); }
    // Presets 0-255.
    virtual bool presetGoto(int preset);
    virtual bool flip() { return presetGoto(flipPreset); }
    virtual bool zeroPan() { return presetGoto(zeroPanPreset); }
    virtual bool auxSet() { return send({0, 0x09, 0, 0}); }
    virtual bool auxClear() { return send({0, 0x0B, 0, 0}); }
    virtual bool remoteReset() { return send({0, 0x0F, 0, 0}); }
    virtual bool zoneStart(int zone) { return sendWithByte("zone start", 0x11, zone); }
    virtual bool zoneEnd(int zone) { return sendWithByte("zone end", 0x13, zone); }
    // One character of the dome's screen label, at a column 0-255.
    virtual bool textSet(int column, int character);
    virtual bool textClear() { return send({0, 0x17, 0, 0}); }
    virtual bool zoneScan(bool on) { return send({0, static_cast<std::uint8_t>(on ? 0x1B : 0x1D), 0, 0}); }
    virtual bool patternStart() { return send({0, 0x1F, 0, 0}); }
    virtual bool patternStop() { return send({0, 0x21, 0, 0}); }
    virtual bool patternRun() { return send({0, 0x23, 0, 0}); }
    virtual bool zoomSpeed(int speed) { return sendWithByte("zoom speed", 0x25, speed); }
    virtual bool focusSpeed(int speed) { return sendWithByte("focus speed", 0x27, speed); }
    // "menu" or "onoff": the dome's menu and power keys.
    virtual bool special(std::string_view /*key*/) { return true; }
    virtual bool autoScan(bool /*on*/) { return true; }

    int port() const { return port_; }
    int address() const { return address_; }
    int lastPan() const { return lastPan_; }
    int lastTilt() const { return lastTilt_; }
    int lastZoom() const { return lastZoom_; }

    // |speed| after clamping, scaled to 0..63.
    static std::uint8_t wireSpeed(int speed);
    static int clampSpeed(int speed);

protected:
    // One frame of the kind's protocol with this payload, written whole. The base sends nothing.
    virtual bool send(const dvrDomePayload& payload);
    // Writes a built frame to the port; false, with a warning once per port, when it did not
    // reach the line whole.
    bool writeFrame(const std::uint8_t* bytes, int length);
    // A command whose data 2 is a number that must fit a byte.
    bool sendWithByte(const char* what, std::uint8_t command, int value);

private:
    // The table's port for the board or device, or noPort.
    int askForPort(dvrPortTable& table);

    int port_ = notAttached;
    // What the port is made of, to ask for it again: a board's name or a device path.
    std::string boardName_;
    std::string devicePath_;
    std::chrono::steady_clock::time_point portAsked_{};
    // Without a port the warning is this dome's own.
    bool warnedWithoutPort_ = false;
    int address_ = 0;
    int lastPan_ = 0;
    int lastTilt_ = 0;
    int lastZoom_ = 0;
};
