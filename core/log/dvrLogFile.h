#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "core/log/dvrLog.h"
#include "core/log/dvrRotatingFile.h"

// The append-only log file: one time-stamped line per message, written with one write call and
// so on its way to the disk before the next message (nothing is buffered in the process, so a
// crash or a watchdog kill loses no line). It keeps within a size limit by turning into
// "<name>.1" ... "<name>.4" (dvrRotatingFile), so a recorder that runs for years, or a device
// that fails in a loop, cannot fill the disk that holds the recordings.
class dvrLogFile : public dvrLogTarget {
public:
    static constexpr const char* fileName = "mirdal.log";
    // The global setting "logsize", in MiB.
    static constexpr const char* sizeSettingKey = "logsize";
    static constexpr int defaultSizeMiB = 32;
    static constexpr int minimumSizeMiB = 1;
    static constexpr int maximumSizeMiB = 4096;
    static constexpr std::uint64_t bytesPerMiB = 1024 * 1024;

    dvrLogFile() = default;
    ~dvrLogFile() override;
    dvrLogFile(const dvrLogFile&) = delete;
    dvrLogFile& operator=(const dvrLogFile&) = delete;

    // Opens (creating) path for appending; false when it cannot be opened.
    bool open(const std::string& path);
    void close();
    bool isOpen() const;
    // The size at which the file turns; takes effect from the next line.
    void setLimit(std::uint64_t bytes);

    void write(dvrLogSeverity severity, const std::string& text) override;

    // The line for a message at the given local time, with its newline:
    // "2024-05-01 13:45:07: Error: text\n".
    static std::string composeLine(dvrLogSeverity severity, const std::string& text,
                                   const std::tm& localTime);

    // The program's log: opens "mirdal.log" in directory and makes it the active target. When it
    // cannot be opened, reports that once through the current (standard-error) output, which then
    // keeps every later message.
    static bool openProgramLog(const std::string& directory);
    // Restores the standard-error target and closes the program's log.
    static void closeProgramLog();
    // The limit of the program's log, now and for a log opened later.
    static void setProgramLogLimit(std::uint64_t bytes);

    // Reaction to the global "logsize" line: the program's log follows it (clamped to the range).
    static void installSettingReactions();
    static void removeSettingReactions();

private:
    mutable std::mutex lock_;
    std::unique_ptr<dvrRotatingFile> file_;
    std::atomic<std::uint64_t> limit_{defaultSizeMiB * bytesPerMiB};
};
