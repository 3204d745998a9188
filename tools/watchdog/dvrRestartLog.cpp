/*
 * Formats one log line from local time, process id and text, and appends it through a
 * dvrRotatingFile opened for that line only.
 */
#include "tools/watchdog/dvrRestartLog.h"

#include <ctime>
#include <unistd.h>
#include <utility>

#include "core/log/dvrRotatingFile.h"
#include "core/text/dvrText.h"

dvrRestartLog::dvrRestartLog(std::string path, std::uint64_t limit) : path_(std::move(path)), limit_(limit) {}

bool dvrRestartLog::write(const std::string& text) const {
    char stamp[64] = "";
    std::time_t now = std::time(nullptr);
    std::tm local{};
    // If the local time cannot be had, the stamp stays empty and the line begins with " [pid]".
    if (localtime_r(&now, &local))
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string(stamp) + " [" + std::to_string(::getpid()) + "] " +
                       dvrText::singleLine(dvrText::cut(text, 2048)) + "\n";

    // Opened for each line: the watchdog writes seldom, and holds nothing open across a restart.
    dvrRotatingFile file(path_, limit_);
    return file.open() && file.append(line);
}
