#pragma once

#include <cstdint>
#include <string>

// The log of mirdal-watchdog: one line per event, with the local time and the process id,
// appended to a file in the recorder's working directory. It keeps itself small: past the limit
// the file turns into "<name>.1" ... "<name>.4" (dvrRotatingFile), also while an old and a new
// watchdog write to it at once.
class dvrRestartLog {
public:
    static constexpr const char* defaultFileName = "mirdal-watchdog.log";
    // A few lines per restart: a megabyte holds years of an ordinary recorder's restarts.
    static constexpr std::uint64_t defaultLimit = 1024 * 1024;

    explicit dvrRestartLog(std::string path, std::uint64_t limit = defaultLimit);

    const std::string& path() const { return path_; }
    // Writes the text (made a single line) as one line; false when the file cannot be written.
    bool write(const std::string& text) const;

private:
    std::string path_;
    std::uint64_t limit_;
};
