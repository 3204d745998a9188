/*
 * Replaces a file's contents in one step. It writes a temporary file in the same directory, fsyncs
 * it, renames it over the target, then syncs the directory. Any failure after the temporary exists
 * removes it and leaves the target untouched.
 */
#include "core/config/dvrAtomicFile.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/application/dvrWholeWrite.h"

namespace {

std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is only durable once the directory entry is on the disk too.
void syncDirectory(const std::string& directory) {
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}

} // namespace

bool dvrAtomicFile::replace(const std::string& path, std::string_view contents) {
    if (path.empty() || path.back() == '/')
        return false;
    std::string directory = directoryOf(path);
    // The temporary sits in the target's directory so the rename stays within one file system.
    std::string pattern = directory + "/" + temporaryPrefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;

    struct stat old {};
    // Keeps the permission bits of an existing regular file; a new or non-regular target gets
    // 0600.
    mode_t mode = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777) : 0600;
    bool written =
        ::fchmod(descriptor, mode) == 0 && dvrWholeWrite::write(descriptor, contents) && ::fsync(descriptor) == 0;
    // A failed close can mean lost data, so it fails the write as well.
    if (::close(descriptor) != 0)
        written = false;
    if (!written || ::rename(name.data(), path.c_str()) != 0) {
        ::unlink(name.data());
        return false;
    }
    syncDirectory(directory);
    return true;
}
