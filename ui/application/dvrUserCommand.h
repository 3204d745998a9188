#pragma once

#include <string>
#include <string_view>

// Command lines a window or dialog runs for the user. With verbose logging each is logged as
// "[UI] <line>", with passwords ("AddUser" and "set user ... pass" lines) shown as "*".
class dvrUserCommand {
public:
    // The line as it may be logged.
    static std::string forLog(std::string_view line);
    // Logs (verbose) and runs the line on the console; the command's result, 0 without console.
    static int run(std::string_view line);
};
