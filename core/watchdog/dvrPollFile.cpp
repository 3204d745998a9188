/*
 * Reads and writes the small file that the external program polls: the watchdog empties it each
 * cycle, writes the die text at shut-down or appends a marker, and state() classifies what it
 * holds. Each access opens the path anew and refuses symbolic links, so a replaced file is seen at
 * once.
 */
#include "core/watchdog/dvrPollFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

dvrPollFile::dvrPollFile(std::string path) : path_(std::move(path)) {}

bool dvrPollFile::empty() const {
    return write("", true);
}

bool dvrPollFile::writeDie() const {
    return write(dieText, true);
}

bool dvrPollFile::appendMarker() const {
    return write(markerText, false);
}

// Short writes loop until everything is written; EINTR retries, and zero or an error fails. A
// failed close makes the result false even after a full write.
bool dvrPollFile::write(const char* text, bool truncate) const {
    // No symbolic links: a planted link must not make the recorder truncate another file.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : O_APPEND);
    int descriptor = ::open(path_.c_str(), flags, 0644);
    if (descriptor < 0)
        return false;
    std::size_t length = std::strlen(text);
    std::size_t done = 0;
    bool written = true;
    while (done < length) {
        ssize_t n = ::write(descriptor, text + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            written = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(descriptor) == 0 && written;
}

// Only the start is compared, so the die text followed by more bytes still counts as die;
// O_NONBLOCK keeps a FIFO in the file's place from blocking the open.
dvrPollFile::State dvrPollFile::state() const {
    int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // A missing file differs from one that exists but cannot be opened, which counts as not
    // emptied.
    if (descriptor < 0)
        return errno == ENOENT ? State::missing : State::notEmptied;
    char buffer[maximumReadLength];
    std::size_t filled = 0;
    bool failed = false;
    while (filled < sizeof buffer) {
        ssize_t n = ::read(descriptor, buffer + filled, sizeof buffer - filled);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(descriptor);
    // Something that cannot be read (a directory in its place) is not an emptied file.
    if (failed)
        return State::notEmptied;
    std::size_t dieLength = std::strlen(dieText);
    if (filled == 0)
        return State::empty;
    if (filled >= dieLength && std::memcmp(buffer, dieText, dieLength) == 0)
        return State::die;
    return State::notEmptied;
}
