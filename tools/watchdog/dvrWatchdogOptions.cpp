/*
 * Reads the watchdog's options from argv, starting after the program name. Each value-taking
 * option consumes the next argument whatever it looks like, and a later repeat of an option
 * overrides an earlier one.
 */
#include "tools/watchdog/dvrWatchdogOptions.h"

#include <string_view>

namespace {

// Digits only, within the range: "12x", "-3", " 5" and overflowing numbers are refused.
bool parseNumber(std::string_view text, int low, int high, int& value) {
    // Nine digits at most keep number below one billion, so the sum cannot overflow an int; the
    // range is checked afterwards, so "86401" is refused for the grace.
    if (text.empty() || text.size() > 9)
        return false;
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high)
        return false;
    value = number;
    return true;
}

} // namespace

bool dvrWatchdogOptions::parse(int argumentCount, const char* const* arguments, std::string& problem) {
    for (int i = 1; i < argumentCount; ++i) {
        std::string_view option = arguments[i];
        // Help only sets a flag and parsing goes on, so a bad option after it still makes parse
        // fail.
        if (option == "--help" || option == "-h") {
            helpWanted = true;
            continue;
        }
        if (option != "--grace-seconds" && option != "--poll-file" && option != "--log-file") {
            // The echoed option is cut to 64 characters.
            problem = "unknown option " + std::string(option.substr(0, 64));
            return false;
        }
        if (i + 1 >= argumentCount) {
            problem = std::string(option) + " needs a value";
            return false;
        }
        std::string_view value = arguments[++i];
        if (option == "--grace-seconds") {
            if (!parseNumber(value, minimumGraceSeconds, maximumGraceSeconds, graceSeconds)) {
                problem = "--grace-seconds takes a whole number from " + std::to_string(minimumGraceSeconds) +
                          " to " + std::to_string(maximumGraceSeconds);
                return false;
            }
        } else {
            // A value such as "--log-file" is taken as a path here, since only its length is
            // checked.
            if (value.empty() || value.size() > maximumPathLength) {
                problem = std::string(option) + " needs a path of 1 to " + std::to_string(maximumPathLength) +
                          " characters";
                return false;
            }
            (option == "--poll-file" ? pollFile : logFile) = std::string(value);
        }
    }
    return true;
}

const char* dvrWatchdogOptions::usage() {
    return "Usage: mirdal-watchdog [--grace-seconds N] [--poll-file PATH] [--log-file PATH]\n"
           "Started by the recorder from its working directory. Restarts the recorder (same program,\n"
           "arguments and working directory) when it has not emptied the poll file for N seconds\n"
           "(default 30); ends when the file holds \"die\".\n";
}
