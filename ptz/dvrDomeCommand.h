#pragma once

class dvrCommand;
class dvrDome;

// The sub-commands of a "dome" line (camera name, sub-command, arguments) on a dome driver:
// "ptz" x y z, "preset store|goto" n, "text clear", "text set" column character, "focus" v,
// "menu", "onoff". Anything else, and a line missing its numbers, is logged as unhandled and sends
// nothing. The result is the driver's.
class dvrDomeCommand {
public:
    static bool run(dvrDome& dome, const dvrCommand& command);
};
