#include "ptz/dvrDome_PelcoD.h"

#include "core/text/dvrText.h"

namespace {

// Command 1 bits.
constexpr std::uint8_t focusNear = 0x01;
constexpr std::uint8_t irisOpen = 0x02;
constexpr std::uint8_t irisClose = 0x04;
constexpr std::uint8_t cameraSwitch = 0x08;
constexpr std::uint8_t autoScanSwitch = 0x10;
constexpr std::uint8_t menuKey = 0x40;
// With the sense bit the switches above turn on; without it they turn off.
constexpr std::uint8_t sense = 0x80;
// Command 2 bit.
constexpr std::uint8_t focusFar = 0x80;

} // namespace

dvrDome_PelcoD::Frame dvrDome_PelcoD::frame(int address, const dvrDomePayload& payload) {
    Frame bytes{0xFF, static_cast<std::uint8_t>(address), payload.c1, payload.c2, payload.d1, payload.d2, 0};
    unsigned sum = 0;
    for (std::size_t index = 1; index <= 5; ++index)
        sum += bytes[index];
    bytes[6] = static_cast<std::uint8_t>(sum % 256);
    return bytes;
}

bool dvrDome_PelcoD::send(const dvrDomePayload& payload) {
    Frame bytes = frame(address(), payload);
    return writeFrame(bytes.data(), static_cast<int>(bytes.size()));
}

bool dvrDome_PelcoD::iris(int direction) {
    if (direction == 0)
        return true;
    return send({direction > 0 ? irisOpen : irisClose, 0, 0, 0});
}

bool dvrDome_PelcoD::focus(int direction) {
    if (direction > 0)
        return send({0, focusFar, 0, 0});
    if (direction < 0)
        return send({focusNear, 0, 0, 0});
    // A lens left focusing only stops on a frame without lens bits.
    return send({0, 0, 0, 0});
}

bool dvrDome_PelcoD::special(std::string_view key) {
    std::uint8_t command = 0;
    if (dvrText::equalsIgnoringCase(key, "menu"))
        command = menuKey;
    else if (dvrText::equalsIgnoringCase(key, "onoff"))
        command = cameraSwitch;
    else
        return true;
    // Domes take the key only when it comes twice.
    bool first = send({command, 0, 0, 0});
    bool second = send({command, 0, 0, 0});
    return first && second;
}

bool dvrDome_PelcoD::autoScan(bool on) {
    return send({static_cast<std::uint8_t>(on ? sense | autoScanSwitch : autoScanSwitch), 0, 0, 0});
}
