/*
 * A drive is checked and its recording directory made before anything is recorded on it. An
 * explicitly configured root must exist and must be either a mount point or already hold the
 * capture directory; the recording directory is then created together with any missing parents.
 * Each failure is logged and returns false.
 */
#include "storage/dvrDriveRoot.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "core/log/dvrLog.h"

namespace {

bool isDirectory(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Creates the directory and the missing ones above it.
bool makeDirectories(const std::string& path) {
    // An empty path is treated as already existing.
    if (path.empty() || isDirectory(path))
        return true;
    std::size_t slash = path.find_last_of('/');
    // slash > 0 keeps an absolute path from recursing on an empty string.
    if (slash != std::string::npos && slash > 0 && !makeDirectories(path.substr(0, slash)))
        return false;
    // EEXIST also counts as success.
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

// A root that lies on the same device as its parent is an empty mount point (or a plain folder).
bool isMountPoint(const std::string& root) {
    struct stat here{};
    struct stat parent{};
    if (::stat(root.c_str(), &here) != 0 || ::stat((root + "/..").c_str(), &parent) != 0)
        return false;
    // A different device means something is mounted there; the same inode as the parent means the
    // root is the filesystem root.
    return here.st_dev != parent.st_dev || here.st_ino == parent.st_ino;
}

} // namespace

bool dvrDriveRoot::prepare(const dvrDrive& drive) {
    const std::string directory = dvrDriveTable::recordingDirectory(drive);
    if (drive.explicitRoot) {
        if (!isDirectory(drive.root)) {
            logError("[FILESYSTEM] The root %s of drive %c does not exist; nothing is recorded there.",
                     drive.root.c_str(), drive.letter);
            return false;
        }
        // A root with neither would receive the capture directory on the parent's device, so it is
        // refused.
        if (!isDirectory(directory) && !isMountPoint(drive.root)) {
            logError("[FILESYSTEM] %s is not mounted and holds no capture directory; nothing is recorded on drive %c.",
                     drive.root.c_str(), drive.letter);
            return false;
        }
    }
    if (!makeDirectories(directory)) {
        logError("[FILESYSTEM] Could not make %s: %s!", directory.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}
