/*
 * Gives every dvrFile object for one path a single shared descriptor and shared positions, kept in
 * a process-wide map guarded by one mutex. Constructing an object adds the path's entry and opens
 * it. Each open counts once in the object's openCount_ and once in the entry's users, and each
 * close undoes one of each, closing the descriptor and erasing the entry when users reaches zero.
 * Transfers use pread or pwritev at an explicit offset, which for -1 is taken from the shared
 * positions, and then advance both positions. remake replaces a deleted file with a fresh copy
 * under the same descriptor number.
 */
#include "storage/dvrFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "core/log/dvrLog.h"

namespace {

// In every method here the read and write positions move together; users counts opens across all
// objects for the path.
struct SharedFile {
    int descriptor = -1;
    bool writable = false;
    std::int64_t readPosition = 0;
    std::int64_t writePosition = 0;
    int users = 0; // objects that have it open
};

std::mutex tableLock;
// A function-local static, so the map is built on first use; every access to it here holds
// tableLock.
std::map<std::string, SharedFile>& table() {
    static std::map<std::string, SharedFile> files;
    return files;
}

} // namespace

dvrFile::dvrFile(std::string path) : dvrFile(std::move(path), true) {}

dvrFile::dvrFile(std::string path, bool writable, bool logFailure)
    : path_(std::move(path)), writable_(writable), logFailure_(logFailure) {
    {
        std::lock_guard<std::mutex> guard(tableLock);
        // try_emplace leaves an existing entry, and the handle other objects share, untouched.
        table().try_emplace(path_);
    }
    open();
}

dvrFile dvrFile::forReading(std::string path) { return dvrFile(std::move(path), false); }

std::unique_ptr<dvrFile> dvrFile::forRecording(std::string path) {
    return std::unique_ptr<dvrFile>(new dvrFile(std::move(path), true, false));
}

dvrFile::dvrFile(dvrFile&& other) noexcept
    : path_(std::move(other.path_)), writable_(other.writable_), logFailure_(other.logFailure_),
      openCount_(other.openCount_),
      lastError_(other.lastError_) {
    // Zeroing the source's count keeps its destructor from closing opens that now belong to the
    // new object.
    other.openCount_ = 0;
}

dvrFile::~dvrFile() {
    // Closes once for each open this object made, so opens held by other objects stay.
    while (openCount_ > 0)
        close();
}

// This reflects the shared handle: it is true even when this object never opened, as long as
// another object holds the path open.
bool dvrFile::isOpen() const { return descriptor() >= 0; }

int dvrFile::descriptor() const {
    std::lock_guard<std::mutex> guard(tableLock);
    auto found = table().find(path_);
    return found == table().end() ? -1 : found->second.descriptor;
}

bool dvrFile::open() {
    std::lock_guard<std::mutex> guard(tableLock);
    SharedFile& shared = table()[path_];
    // When this object already holds the handle, a repeated open counts no second user.
    if (openCount_ > 0 && shared.descriptor >= 0)
        return true;
    const int flags = writable_ ? O_RDWR | O_CREAT | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    // A new ::open happens only when no handle exists, or when a writer joins a handle opened for
    // reading; a reader joining a writable handle reuses it.
    if (shared.descriptor < 0 || (writable_ && !shared.writable)) {
        const int descriptor = ::open(path_.c_str(), flags, 0644);
        if (descriptor < 0) {
            lastError_ = errno;
            if (logFailure_)
                logError("[FILESYSTEM] Could not open file %s: %s!", path_.c_str(), std::strerror(lastError_));
            return false;
        }
        if (shared.descriptor < 0) {
            shared.descriptor = descriptor;
        } else {
            // Readers hold it for reading only: the writer's handle takes their place under the
            // same number, so a read going on meanwhile is not disturbed.
            ::dup3(descriptor, shared.descriptor, O_CLOEXEC);
            ::close(descriptor);
        }
        shared.writable = writable_;
    }
    // Every open, including one that only joins an existing handle, restarts both shared positions
    // at 0 for every object of the path.
    shared.readPosition = 0;
    shared.writePosition = 0;
    ++shared.users;
    ++openCount_;
    return true;
}

bool dvrFile::seek(std::int64_t offset) {
    std::lock_guard<std::mutex> guard(tableLock);
    SharedFile& shared = table()[path_];
    shared.readPosition = offset;
    shared.writePosition = offset;
    return true;
}

std::int64_t dvrFile::tell() const {
    std::lock_guard<std::mutex> guard(tableLock);
    auto found = table().find(path_);
    return found == table().end() ? 0 : found->second.readPosition;
}

void dvrFile::advance(std::int64_t count) {
    std::lock_guard<std::mutex> guard(tableLock);
    SharedFile& shared = table()[path_];
    shared.readPosition += count;
    shared.writePosition += count;
}

dvrFile::Place dvrFile::placeFor(std::int64_t offset, bool writing) {
    std::lock_guard<std::mutex> guard(tableLock);
    SharedFile& shared = table()[path_];
    // -1 selects the shared position for the direction; any other offset is used as given.
    return {shared.descriptor, offset != -1 ? offset : writing ? shared.writePosition : shared.readPosition};
}

std::int64_t dvrFile::read(void* buffer, std::size_t length, std::int64_t offset) {
    // Opens only when no object holds the shared handle.
    if (!isOpen() && !open())
        return 0;
    const auto [file, at] = placeFor(offset, false);
    std::size_t done = 0;
    // Bounded: a file that keeps returning little must not hold the reader for ever.
    for (int calls = 0; done < length && calls < 1000; ++calls) {
        // pread leaves the descriptor's own file offset alone, so objects sharing it never move
        // each other's place. A retry after EINTR also uses up one of the 1000 calls.
        ssize_t count = ::pread(file, static_cast<char*>(buffer) + done, length - done, at + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR)
            continue;
        // A 0 means end of file: the loop stops with a short count and lastError_ keeps its
        // earlier value.
        if (count <= 0) {
            if (count < 0)
                lastError_ = errno;
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    // Only the bytes actually moved are added, so the next read at -1 continues right after them.
    advance(static_cast<std::int64_t>(done));
    return static_cast<std::int64_t>(done);
}

std::int64_t dvrFile::write(const void* buffer, std::size_t length, std::int64_t offset) {
    return write2(buffer, length, nullptr, 0, offset);
}

std::int64_t dvrFile::write2(const void* first, std::size_t firstLength, const void* second, std::size_t secondLength,
                             std::int64_t offset) {
    if (!isOpen() && !open())
        return 0;
    const auto [file, at] = placeFor(offset, true);
    const std::size_t total = firstLength + secondLength;
    std::size_t done = 0;
    while (done < total) {
        iovec pieces[2];
        int count = 0;
        // Worked pieces: with firstLength 10 and secondLength 6, after 12 bytes the first piece is
        // skipped and secondDone is 2, so the second piece starts at byte 2 with 4 bytes left.
        if (done < firstLength)
            pieces[count++] = {const_cast<char*>(static_cast<const char*>(first)) + done, firstLength - done};
        std::size_t secondDone = done > firstLength ? done - firstLength : 0;
        if (secondLength > secondDone)
            pieces[count++] = {const_cast<char*>(static_cast<const char*>(second)) + secondDone,
                               secondLength - secondDone};
        ssize_t written = ::pwritev(file, pieces, count, at + static_cast<off_t>(done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // A pwritev that returns 0 without an error is recorded as ENOSPC, so every short
            // write leaves an error behind.
            lastError_ = written < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    advance(static_cast<std::int64_t>(done));
    return static_cast<std::int64_t>(done);
}

bool dvrFile::sync() {
    int file = descriptor();
    if (file < 0)
        return false;
    if (::fdatasync(file) != 0) {
        lastError_ = errno;
        return false;
    }
    return true;
}

bool dvrFile::isDeleted() const {
    int file = descriptor();
    struct stat status{};
    // st_nlink 0 means no name points at the file any more; the result is false when the file is
    // closed or fstat fails.
    return file >= 0 && ::fstat(file, &status) == 0 && status.st_nlink == 0;
}

namespace {

// Copies [from, to) of one file to the same place in another; false on an error (errno set).
bool copyRange(int source, int target, std::int64_t from, std::int64_t to) {
    loff_t in = from;
    loff_t out = from;
    while (in < to) {
        // copy_file_range moves in and out forward by itself, so the loop only resumes from them.
        ssize_t count = ::copy_file_range(source, &in, target, &out, static_cast<std::size_t>(to - in), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            // Through a buffer where the kernel cannot copy by itself.
            char buffer[1 << 16];
            const ssize_t got = ::pread(source, buffer, std::min<std::int64_t>(sizeof buffer, to - in), in);
            if (got <= 0 || ::pwrite(target, buffer, static_cast<std::size_t>(got), in) != got)
                return false;
            in += got;
            // The buffered path moves in itself, and out is kept equal to it because both copies
            // use the same offsets.
            out = in;
            continue;
        }
        // A 0 before reaching to means the source ended early, which counts as a failure.
        if (count <= 0)
            return count == 0 && in >= to;
    }
    return true;
}

std::int64_t lengthOf(int file) {
    struct stat status{};
    return ::fstat(file, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

} // namespace

bool dvrFile::remake(std::mutex& writersLock) {
    const int old = descriptor();
    if (old < 0)
        return false;
    // Exclusive: a file someone put in its place is not overwritten.
    const int made = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (made < 0) {
        lastError_ = errno;
        return false;
    }
    // The bulk of the file is copied without writersLock, so writers are not held up during the
    // long part.
    bool ok = copyRange(old, made, 0, lengthOf(old));
    if (ok) {
        std::lock_guard<std::mutex> writers(writersLock);
        // The copy writes at the same offsets, so the new file's length is how far the copy got;
        // the second pass under the lock adds only what writers appended since.
        const std::int64_t copied = lengthOf(made);
        ok = copyRange(old, made, copied, lengthOf(old)) && ::fdatasync(made) == 0;
        // The handle's number now means the new file, for the writer and for every reader.
        ok = ok && ::dup3(made, old, O_CLOEXEC) >= 0;
    }
    if (!ok) {
        lastError_ = errno;
        ::unlink(path_.c_str());
    }
    ::close(made);
    return ok;
}

std::int64_t dvrFile::size() const {
    int file = descriptor();
    struct stat status{};
    if (file < 0 || ::fstat(file, &status) != 0)
        return -1;
    return static_cast<std::int64_t>(status.st_size);
}

bool dvrFile::close() {
    // Extra close calls do nothing and still report success.
    if (openCount_ == 0)
        return true;
    --openCount_;
    std::lock_guard<std::mutex> guard(tableLock);
    auto found = table().find(path_);
    if (found == table().end())
        return true;
    SharedFile& shared = found->second;
    // The last user closes the descriptor and erases the entry, so the next object for the path
    // starts from a fresh entry.
    if (--shared.users <= 0) {
        if (shared.descriptor >= 0)
            ::close(shared.descriptor);
        table().erase(found);
    }
    return true;
}
