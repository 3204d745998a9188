/*
 * Implements the GPIO line interface over libgpiod 1.x. request opens the chip by lookup and asks
 * for the input and output lines as two separate bulks. readInputs and writeOutputs then move
 * values through those bulks. release gives back whatever is held, both before a new request and
 * in the destructor. fail turns errno into the text that lastError returns.
 */
#include "devices/usbdio/dvrGpioLines_libgpiod.h"

#include <gpiod.h>

#include <cerrno>
#include <cstring>

// Kept behind a pointer so the header needs no libgpiod types. The held flags record which bulk
// was actually requested, so release frees only those.
struct dvrGpioLines_libgpiod::Bulks {
    gpiod_line_bulk inputs;
    gpiod_line_bulk outputs;
    bool inputsHeld = false;
    bool outputsHeld = false;
};

dvrGpioLines_libgpiod::dvrGpioLines_libgpiod() : bulks_(new Bulks{}) {}

dvrGpioLines_libgpiod::~dvrGpioLines_libgpiod() {
    release();
    delete bulks_;
}

void dvrGpioLines_libgpiod::release() {
    if (bulks_->inputsHeld)
        gpiod_line_release_bulk(&bulks_->inputs);
    if (bulks_->outputsHeld)
        gpiod_line_release_bulk(&bulks_->outputs);
    bulks_->inputsHeld = bulks_->outputsHeld = false;
    if (chip_)
        gpiod_chip_close(chip_);
    chip_ = nullptr;
}

bool dvrGpioLines_libgpiod::fail(const char* what) {
    // errno is copied before the string is built, because building it may allocate and change
    // errno.
    int code = errno;
    error_ = std::string(what) + ": " + std::strerror(code);
    return false;
}

bool dvrGpioLines_libgpiod::request(const std::string& chip, const std::vector<unsigned>& inputs,
                                    const std::vector<unsigned>& outputs, bool activeLow,
                                    const std::vector<int>& initialOutputs) {
    // An earlier chip and its lines are given back first. A failure part way leaves what was got
    // so far held until the next release: for example, the inputs stay held when the outputs fail.
    release();
    chip_ = gpiod_chip_open_lookup(chip.c_str());
    if (!chip_)
        return fail("no such GPIO chip");
    int flags = activeLow ? GPIOD_LINE_REQUEST_FLAG_ACTIVE_LOW : 0;
    if (!inputs.empty()) {
        if (gpiod_chip_get_lines(chip_, const_cast<unsigned*>(inputs.data()),
                                 static_cast<unsigned>(inputs.size()), &bulks_->inputs) != 0)
            return fail("input lines not on the chip");
        if (gpiod_line_request_bulk_input_flags(&bulks_->inputs, consumer, flags) != 0)
            return fail("input lines not available");
        bulks_->inputsHeld = true;
    }
    if (!outputs.empty()) {
        if (gpiod_chip_get_lines(chip_, const_cast<unsigned*>(outputs.data()),
                                 static_cast<unsigned>(outputs.size()), &bulks_->outputs) != 0)
            return fail("output lines not on the chip");
        std::vector<int> values(initialOutputs);
        // Initial values are padded with 0 or cut to the number of outputs: two values for four
        // outputs give {v0, v1, 0, 0}.
        values.resize(outputs.size(), 0);
        if (gpiod_line_request_bulk_output_flags(&bulks_->outputs, consumer, flags, values.data()) != 0)
            return fail("output lines not available");
        bulks_->outputsHeld = true;
    }
    return true;
}

bool dvrGpioLines_libgpiod::readInputs(std::vector<int>& values) {
    if (!bulks_->inputsHeld) {
        values.clear();
        // With no input lines requested, success only means the chip is still open, and values
        // comes back empty.
        return chip_ != nullptr;
    }
    values.assign(gpiod_line_bulk_num_lines(&bulks_->inputs), 0);
    if (gpiod_line_get_value_bulk(&bulks_->inputs, values.data()) != 0)
        return fail("reading inputs");
    return true;
}

bool dvrGpioLines_libgpiod::writeOutputs(const std::vector<int>& values) {
    if (!bulks_->outputsHeld)
        return chip_ != nullptr;
    std::vector<int> levels(values);
    // The same padding and cutting as the initial values, so a short vector drives the remaining
    // outputs low.
    levels.resize(gpiod_line_bulk_num_lines(&bulks_->outputs), 0);
    if (gpiod_line_set_value_bulk(&bulks_->outputs, levels.data()) != 0)
        return fail("writing outputs");
    return true;
}
