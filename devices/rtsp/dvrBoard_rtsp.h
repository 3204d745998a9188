#pragma once

#include <string>

#include "devices/dvrBoard.h"

// The board of RTSP cameras: 32 inputs, each a camera that connects on its own. The board has no
// hardware and only carries its cameras.
class dvrBoard_rtsp : public dvrBoard {
public:
    static constexpr int cameraType = 14;
    static constexpr int inputCount = 32;

    int getInputCount() const override { return inputCount; }
    int getCameraType(int) const override { return cameraType; }
    std::string getTypeName() const override { return "rtsp"; }
};
