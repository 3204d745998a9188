#pragma once

#include <optional>
#include <string_view>

class dvrCommand;
class dvrDome;

// The sub-commands of a "dome" line (camera name, sub-command, arguments) on a dome driver:
// "ptz" x y z, "preset store|goto" n, "text clear", "text set" column character, "focus" v,
// "menu", "onoff". Anything else, and a line missing its numbers, is logged as unhandled and sends
// nothing. The result is the driver's.
class dvrDomeCommand {
public:
    static bool run(dvrDome& dome, const dvrCommand& command);
    // A whole decimal integer with an optional sign, nothing else; numbers beyond the int range
    // saturate, so a range check refuses them.
    static std::optional<int> decimal(std::string_view text);
};
