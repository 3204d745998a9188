/*
 * Builds eight-byte Pelco-P frames from the shared four-byte payload and writes them through the
 * base dome's port. Each lens or scan call puts its bits in data 1 and leaves the other payload
 * bytes zero.
 */
#include "ptz/dvrDome_PelcoP.h"

namespace {

// Data 1 bits.
constexpr std::uint8_t focusFar = 0x01;
constexpr std::uint8_t focusNear = 0x02;
constexpr std::uint8_t irisOpen = 0x04;
constexpr std::uint8_t irisClose = 0x08;
constexpr std::uint8_t autoScanOn = 0x20;

} // namespace

dvrDome_PelcoP::Frame dvrDome_PelcoP::frame(int address, const dvrDomePayload& payload) {
    // Pelco-P counts addresses from 0 where the setting counts from 1.
    auto addressByte = static_cast<std::uint8_t>(address != 0 ? address - 1 : 0);
    Frame bytes{0xA0, addressByte, payload.c1, payload.c2, payload.d1, payload.d2, 0xAF, 0};
    std::uint8_t check = 0;
    // Example: address 1 with an all-zero payload gives A0 00 00 00 00 00 AF, and A0 XOR AF = 0F
    // fills the last byte.
    for (std::size_t index = 0; index <= 6; ++index)
        check ^= bytes[index];
    bytes[7] = check;
    return bytes;
}

bool dvrDome_PelcoP::send(const dvrDomePayload& payload) {
    Frame bytes = frame(address(), payload);
    return writeFrame(bytes.data(), static_cast<int>(bytes.size()));
}

bool dvrDome_PelcoP::iris(int direction) {
    if (direction == 0)
        return true;
    return send({direction > 0 ? irisOpen : irisClose, 0, 0, 0});
}

bool dvrDome_PelcoP::focus(int direction) {
    // Positive is far on every protocol; 0 stops the lens.
    std::uint8_t bits = direction > 0 ? focusFar : direction < 0 ? focusNear : 0;
    return send({bits, 0, 0, 0});
}

bool dvrDome_PelcoP::autoScan(bool on) {
    // Turning the scan off sends an all-zero payload, the same frame as a focus stop.
    return send({static_cast<std::uint8_t>(on ? autoScanOn : 0), 0, 0, 0});
}
