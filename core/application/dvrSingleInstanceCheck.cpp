/*
 * Detects another running instance for the same user by taking an exclusive, non-blocking flock on
 * a per-user file. The descriptor stays open for the object's lifetime, so the lock is held until
 * destruction and released when the descriptor closes.
 */
#include "core/application/dvrSingleInstanceCheck.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/log/dvrLog.h"

std::string dvrSingleInstanceCheck::loginName() {
    std::string name;
    if (const passwd* entry = getpwuid(geteuid()))
        name = entry->pw_name ? entry->pw_name : "";
    // Falls back to the numeric user id when no name entry exists.
    if (name.empty())
        name = std::to_string(geteuid());
    // The name becomes part of a file name.
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    return name;
}

dvrSingleInstanceCheck::dvrSingleInstanceCheck(const std::string& lockDirectory) {
    std::string directory = lockDirectory;
    if (directory.empty()) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // Uses the runtime directory only when it is set, non-empty and writable; otherwise /tmp.
        directory = runtime && *runtime && access(runtime, W_OK) == 0 ? runtime : "/tmp";
    }
    lockPath_ = directory + "/DVR-" + loginName();
    // O_NOFOLLOW refuses to open through a symbolic link in the lock file's place, and mode 0600
    // applies when the file is created.
    descriptor_ = open(lockPath_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) {
        // Without a lock file the check cannot refuse anybody; say so and go on.
        logWarning("[CORE] Cannot open the instance lock %s; not checking for other instances.\n", lockPath_.c_str());
        return;
    }
    if (flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK, meaning the lock is held elsewhere, counts as another instance. Any
        // other flock failure closes the file and reports no other instance.
        anotherRunning_ = errno == EWOULDBLOCK;
        close(descriptor_);
        descriptor_ = -1;
    }
}

dvrSingleInstanceCheck::~dvrSingleInstanceCheck() {
    if (descriptor_ >= 0)
        close(descriptor_);
}
