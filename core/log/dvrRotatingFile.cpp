#include "core/log/dvrRotatingFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "core/application/dvrWholeWrite.h"

namespace {

// Another writer may turn the files between our open and our lock, again and again while the
// lock favours others; after this many chases the line goes to the file in hand rather than
// waiting any longer.
constexpr int maximumChases = 1000;

int openForAppending(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
}

void lockExclusively(int descriptor) {
    // A file system without locks still gets the lines, only without the guard between processes.
    while (::flock(descriptor, LOCK_EX) < 0 && errno == EINTR) {
    }
}

void unlockAndClose(int& descriptor) {
    ::flock(descriptor, LOCK_UN);
    ::close(descriptor);
    descriptor = -1;
}

// True when path still names the open file (nobody turned it aside or removed it).
bool pathNamesFile(const std::string& path, int descriptor) {
    struct stat held {}, named {};
    return ::fstat(descriptor, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

} // namespace

dvrRotatingFile::dvrRotatingFile(std::string path, std::uint64_t limit) : path_(std::move(path)), limit_(limit) {}

dvrRotatingFile::~dvrRotatingFile() {
    close();
}

std::string dvrRotatingFile::olderFile(const std::string& path, int n) {
    return path + "." + std::to_string(n);
}

bool dvrRotatingFile::open() {
    std::lock_guard<std::mutex> guard(lock_);
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = openForAppending(path_);
    opened_ = descriptor_ >= 0;
    return opened_;
}

void dvrRotatingFile::close() {
    std::lock_guard<std::mutex> guard(lock_);
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
    opened_ = false;
}

bool dvrRotatingFile::isOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return opened_;
}

void dvrRotatingFile::setLimit(std::uint64_t bytes) {
    limit_ = bytes;
}

std::uint64_t dvrRotatingFile::limit() const {
    return limit_;
}

bool dvrRotatingFile::append(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!opened_)
        return false;
    for (int turns = 0;; ++turns) {
        if (!lockCurrentFile())
            return false;
        // Measured under the lock, also right after a turn: the lock is not fair, and while this
        // writer waited for the new file others may have filled it. Two turns at most, so a
        // directory that refuses renames cannot hold the line.
        struct stat status {};
        if (turns == 2 || ::fstat(descriptor_, &status) != 0 || status.st_size == 0 ||
            static_cast<std::uint64_t>(status.st_size) + line.size() <= limit_.load())
            break;
        turnFiles();
        unlockAndClose(descriptor_);
    }
    // A full disk must not stop the program: the line is lost, and the caller goes on.
    bool whole = dvrWholeWrite::write(descriptor_, line);
    ::flock(descriptor_, LOCK_UN);
    return whole;
}

bool dvrRotatingFile::lockCurrentFile() {
    for (int chase = 0;; ++chase) {
        if (descriptor_ < 0 && (descriptor_ = openForAppending(path_)) < 0)
            return false;
        lockExclusively(descriptor_);
        if (chase == maximumChases || pathNamesFile(path_, descriptor_))
            return true;
        unlockAndClose(descriptor_);
    }
}

void dvrRotatingFile::turnFiles() {
    // Oldest first, so each name is free when its successor arrives; the rename onto the last
    // name drops the oldest file. A rename that fails leaves the line in the current file.
    for (int n = keptFiles - 1; n >= 1; --n)
        std::rename(olderFile(path_, n).c_str(), olderFile(path_, n + 1).c_str());
    std::rename(path_.c_str(), olderFile(path_, 1).c_str());
}
