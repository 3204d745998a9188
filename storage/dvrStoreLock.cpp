#include "storage/dvrStoreLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

dvrStoreLock::dvrStoreLock(const std::string& directory, Kind kind) {
    // flock, not fcntl: SQLite's own fcntl locks on the index must never be touched by this one.
    descriptor_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor_ < 0)
        return;
    held_ = ::flock(descriptor_, (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
}

dvrStoreLock::~dvrStoreLock() {
    if (descriptor_ >= 0)
        ::close(descriptor_);
}
