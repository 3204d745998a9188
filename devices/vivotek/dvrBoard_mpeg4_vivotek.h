#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "devices/dvrBoard.h"
#include "devices/vivotek/dvrVivotekConnection.h"
#include "devices/vivotek/dvrVivotekParameters.h"

// The video server board: 64 inputs, each one connection to an MPEG-4 network source, read and
// decoded on the input's own thread into 352 x 288 UYVY pictures. Starting an input returns at
// once; stopping one interrupts its network wait.
class dvrBoard_mpeg4_vivotek : public dvrBoard {
public:
    static constexpr int cameraType = 12;
    static constexpr int inputCount = 64;
    using InputState = dvrVivotekConnection::State;

    dvrBoard_mpeg4_vivotek();
    ~dvrBoard_mpeg4_vivotek() override;

    int getInputCount() const override { return inputCount; }
    int getCameraType(int) const override { return cameraType; }
    std::string getTypeName() const override { return "vivotek"; }

    // "type", "host", "port" (0 becomes 80), "username", "password", "channel" (1-32); fails for
    // an input outside 0-63 or an unknown key. Takes effect at the input's next start.
    bool setConnectionParameter(int input, const std::string& key, const std::string& value);
    dvrVivotekParameters connectionParameters(int input) const;

    // Fails for an input outside 0-63 or without a usable address; otherwise the input's thread
    // connects in the background.
    bool startInput(int input) override;
    bool stopInput(int input) override;
    bool stop() override;
    InputState inputState(int input) const;
    // Connection attempts of the input since the board was made.
    std::int64_t connectAttempts(int input) const;

    bool waitForFrame(int input, int timeoutMilliseconds) override;
    bool grabFrame(int input, const dvrFrameBuffer& buffer) override;

private:
    struct Input {
        explicit Input(int number) : connection(number) {}
        mutable std::mutex lock; // parameters, and start and stop of the connection
        dvrVivotekParameters parameters;
        dvrVivotekConnection connection;
    };
    std::array<std::unique_ptr<Input>, inputCount> inputs_;
};
