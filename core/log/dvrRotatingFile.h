#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// An append-only text file that keeps itself within a size limit: before a line would take a
// file that holds something past the limit, "<path>" becomes "<path>.1", "<path>.1" becomes
// "<path>.2" and so on up to "<path>.4" (the oldest, which the next turn replaces), and the line
// starts a new "<path>". Lines are written whole, one write call each, and files turn only
// between lines; a line longer than the limit gets a file of its own rather than being cut.
//
// Several writers may append to the same path at once, threads of this process or other
// processes (a recorder and the one it is restarting, two watchdogs): each line is written
// under an exclusive lock on the file itself, and a writer whose file was turned aside by
// another opens the new one before writing, so no line lands in a file that has already been
// rotated past, and no file is turned twice.
class dvrRotatingFile {
public:
    static constexpr int keptFiles = 4;

    dvrRotatingFile(std::string path, std::uint64_t limit);
    ~dvrRotatingFile();
    dvrRotatingFile(const dvrRotatingFile&) = delete;
    dvrRotatingFile& operator=(const dvrRotatingFile&) = delete;

    const std::string& path() const { return path_; }
    // Opens (creating) the file for appending; false when it cannot be opened.
    bool open();
    void close();
    bool isOpen() const;

    // Takes effect from the next line.
    void setLimit(std::uint64_t bytes);
    std::uint64_t limit() const;

    // Appends the line (which carries its own newline). False when the file is not open or the
    // line could not be written whole (a full disk); the program goes on either way.
    bool append(const std::string& line);

    // The name of the n-th older file: "<path>.<n>".
    static std::string olderFile(const std::string& path, int n);

private:
    // Makes descriptor_ the file now at path_, locked; false when none can be opened (the next
    // line tries again).
    bool lockCurrentFile();
    void turnFiles();

    const std::string path_;
    std::atomic<std::uint64_t> limit_;
    mutable std::mutex lock_;
    int descriptor_ = -1;
    bool opened_ = false;
};
