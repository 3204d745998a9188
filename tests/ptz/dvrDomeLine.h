#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/dvrPortTable.h"
#include "ptz/dvrDomePayload.h"
#include "tests/support/devices/dvrPseudoTerminal.h"

// The process-wide port table with a pseudo-terminal as the domes' line, and the frames of the
// published Pelco-D and Pelco-P tables built independently of the drivers.
class dvrDomeLine {
public:
    dvrDomeLine() { dvrPortTable::create(); }
    ~dvrDomeLine() { dvrPortTable::destroy(); }

    const std::string& path() const { return line.portPath(); }
    // What reached the far end, waiting for count bytes (bounded).
    std::string read(std::size_t count) { return line.readAtFarEnd(count); }

    static std::string pelcoD(int address, const dvrDomePayload& p) {
        std::uint8_t bytes[] = {0xFF, static_cast<std::uint8_t>(address), p.c1, p.c2, p.d1, p.d2};
        int sum = 0;
        for (int index = 1; index < 6; ++index)
            sum += bytes[index];
        std::string frame(reinterpret_cast<const char*>(bytes), sizeof bytes);
        return frame + static_cast<char>(sum & 0xFF);
    }

    static std::string pelcoP(int address, const dvrDomePayload& p) {
        std::uint8_t bytes[] = {
            0xA0, static_cast<std::uint8_t>(address == 0 ? 0 : address - 1), p.c1, p.c2, p.d1, p.d2, 0xAF};
        std::uint8_t check = 0;
        for (std::uint8_t byte : bytes)
            check ^= byte;
        std::string frame(reinterpret_cast<const char*>(bytes), sizeof bytes);
        return frame + static_cast<char>(check);
    }

    static std::string hex(const std::string& bytes) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text;
        for (unsigned char byte : bytes) {
            text += digits[byte >> 4];
            text += digits[byte & 15];
            text += ' ';
        }
        return text;
    }

    dvrPseudoTerminal line;
};
