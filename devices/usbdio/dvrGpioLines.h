#pragma once

#include <string>
#include <vector>

// The GPIO lines of one chip, requested once for as long as the object lives: some as inputs,
// some as outputs. Values are 0 or 1, active-low already applied.
class dvrGpioLines {
public:
    static constexpr const char* consumer = "mirdal";

    virtual ~dvrGpioLines() = default;

    // chip: what the chip lookup accepts (a path, name, label or number).
    virtual bool request(const std::string& chip, const std::vector<unsigned>& inputs,
                         const std::vector<unsigned>& outputs, bool activeLow,
                         const std::vector<int>& initialOutputs) = 0;
    // False when the chip went away; the object is then of no further use.
    virtual bool readInputs(std::vector<int>& values) = 0;
    virtual bool writeOutputs(const std::vector<int>& values) = 0;
    // Why the last call failed, for the log.
    virtual std::string lastError() const = 0;
};
