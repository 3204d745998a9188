/*
 * Declares the libgpiod implementation with only a forward-declared chip and an opaque Bulks, so
 * includers never see gpiod.h. The object owns the chip handle and its Bulks until it is
 * destroyed.
 */
#pragma once

#include "devices/usbdio/dvrGpioLines.h"

struct gpiod_chip;

// GPIO lines through libgpiod 1.x, whose calls all live in this pair of files.
class dvrGpioLines_libgpiod : public dvrGpioLines {
public:
    dvrGpioLines_libgpiod();
    ~dvrGpioLines_libgpiod() override;

    bool request(const std::string& chip, const std::vector<unsigned>& inputs,
                 const std::vector<unsigned>& outputs, bool activeLow,
                 const std::vector<int>& initialOutputs) override;
    bool readInputs(std::vector<int>& values) override;
    bool writeOutputs(const std::vector<int>& values) override;
    std::string lastError() const override { return error_; }

private:
    struct Bulks;
    void release();
    bool fail(const char* what);

    gpiod_chip* chip_ = nullptr;
    // Allocated in the constructor and deleted in the destructor, after release has freed any held
    // bulks.
    Bulks* bulks_ = nullptr;
    std::string error_;
};
