#pragma once

#include <array>
#include <cstdint>

#include "ptz/dvrDome.h"

// Pelco-D: 0xFF, address, command 1, command 2, data 1, data 2, then the sum of bytes 1-5.
class dvrDome_PelcoD : public dvrDome {
public:
    using Frame = std::array<std::uint8_t, 7>;

    static Frame frame(int address, const dvrDomePayload& payload);

    bool isAttached() const override { return port() != notAttached; }
    bool iris(int direction) override;
    bool focus(int direction) override;
    bool special(std::string_view key) override;
    bool autoScan(bool on) override;

protected:
    bool send(const dvrDomePayload& payload) override;
};
