#pragma once

#include <array>
#include <cstdint>

#include "ptz/dvrDome.h"

// Pelco-P: 0xA0, address - 1 (0 stays 0), data 1 to data 4, 0xAF, then the XOR of bytes 0-6.
class dvrDome_PelcoP : public dvrDome {
public:
    using Frame = std::array<std::uint8_t, 8>;

    static Frame frame(int address, const dvrDomePayload& payload);

    bool isAttached() const override { return port() != notAttached; }
    bool iris(int direction) override;
    bool focus(int direction) override;
    // Pelco-P has no menu or power key: nothing is sent.
    bool special(std::string_view) override { return true; }
    bool autoScan(bool on) override;

protected:
    bool send(const dvrDomePayload& payload) override;
};
