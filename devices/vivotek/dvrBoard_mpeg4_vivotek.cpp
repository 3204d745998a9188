/*
 * Manages 64 network video inputs, each an Input holding its parameters, its connection and a
 * mutex. Parameters are set and read under that mutex and take effect only when startInput turns
 * them into a target. Starting and stopping a connection also happen under it. Frame waits and
 * grabs go to the connection without the mutex, so they can run alongside a start or stop.
 */
#include "devices/vivotek/dvrBoard_mpeg4_vivotek.h"

#include "core/log/dvrLog.h"

dvrBoard_mpeg4_vivotek::dvrBoard_mpeg4_vivotek() {
    for (int input = 0; input < inputCount; ++input) {
        inputs_[input] = std::make_unique<Input>(input);
        // By default each input reads the channel equal to its 1-based number: input 0 reads
        // channel 1.
        inputs_[input]->parameters.channel = input + 1;
    }
}

dvrBoard_mpeg4_vivotek::~dvrBoard_mpeg4_vivotek() {
    detachObject();
    stop();
}

bool dvrBoard_mpeg4_vivotek::setConnectionParameter(int input, const std::string& key,
                                                    const std::string& value) {
    if (!validInput(input))
        return false;
    std::lock_guard<std::mutex> guard(inputs_[input]->lock);
    return inputs_[input]->parameters.set(key, value);
}

dvrVivotekParameters dvrBoard_mpeg4_vivotek::connectionParameters(int input) const {
    if (!validInput(input))
        return {};
    std::lock_guard<std::mutex> guard(inputs_[input]->lock);
    return inputs_[input]->parameters;
}

bool dvrBoard_mpeg4_vivotek::startInput(int input) {
    if (!validInput(input))
        return false;
    Input& entry = *inputs_[input];
    std::lock_guard<std::mutex> guard(entry.lock);
    // A running connection is stopped first, so a restart picks up changed parameters. An unusable
    // target leaves the input stopped and logs the reason.
    entry.connection.stop();
    dvrVivotekParameters::Target target = entry.parameters.target();
    if (!target.usable) {
        logWarning("[BOARD] Video server input %d is not connected: %s.\n", input + 1, target.reason.c_str());
        return false;
    }
    entry.connection.start(target);
    return true;
}

bool dvrBoard_mpeg4_vivotek::stopInput(int input) {
    if (!validInput(input))
        return false;
    Input& entry = *inputs_[input];
    std::lock_guard<std::mutex> guard(entry.lock);
    entry.connection.stop();
    return true;
}

bool dvrBoard_mpeg4_vivotek::stop() {
    // Every input is told first, so their waits end together rather than one after another.
    for (int input = 0; input < inputCount; ++input) {
        std::lock_guard<std::mutex> guard(inputs_[input]->lock);
        inputs_[input]->connection.requestStop();
    }
    // After every input has been asked to stop, each one is stopped in turn under its own lock.
    for (int input = 0; input < inputCount; ++input)
        stopInput(input);
    return dvrBoard::stop();
}

dvrBoard_mpeg4_vivotek::InputState dvrBoard_mpeg4_vivotek::inputState(int input) const {
    // An input outside 0-63 reports idle here and 0 attempts below, rather than failing.
    return validInput(input) ? inputs_[input]->connection.state() : InputState::idle;
}

std::int64_t dvrBoard_mpeg4_vivotek::connectAttempts(int input) const {
    return validInput(input) ? inputs_[input]->connection.connectAttempts() : 0;
}

bool dvrBoard_mpeg4_vivotek::waitForFrame(int input, int timeoutMilliseconds) {
    if (!validInput(input))
        return false;
    return inputs_[input]->connection.waitForPicture(std::chrono::milliseconds(timeoutMilliseconds));
}

bool dvrBoard_mpeg4_vivotek::grabFrame(int input, const dvrFrameBuffer& buffer) {
    if (!validInput(input))
        return false;
    return inputs_[input]->connection.takePicture(buffer);
}
