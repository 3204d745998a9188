#pragma once

#include <memory>
#include <string_view>

class dvrDome;

// Builds a camera's dome driver from its "dometype", "domecom" and "domeaddr".
class dvrDomeFactory {
public:
    enum Type { none = 0, pelcoP = 1, pelcoD = 2, network = 99 };

    // Null for the network type, whose camera kind steers the dome itself. "domecom" names a
    // board with RS-485, a serial device path (starting with "/"), or "COMn".
    static std::unique_ptr<dvrDome> build(int type, std::string_view domecom, int address);
};
