/*
 * Makes the index refuse writes by real means: a 1 MiB tmpfs over drive d's root that a filler
 * file fills, or a sqlite3 process holding a write transaction on index.db. The constructor
 * prepares the means or records why it can't, begin starts the outage and waits for it, end undoes
 * it, and the destructor ends and unmounts.
 */
#include "tests/support/storage/dvrIndexOutage.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

#include "tests/support/core/dvrEventually.h"
#include "tests/support/core/dvrShellCommand.h"

namespace {

// Whether another connection holds the write lock: a write transaction of our own is refused.
bool writeLockIsTaken(const std::string& path) {
    sqlite3* database = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so a missing index reports no lock rather than being
    // created; the handle is closed even when opening fails.
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return false;
    }
    const int result = sqlite3_exec(database, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK)
        sqlite3_exec(database, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(database);
    // Only SQLITE_BUSY counts as a lock; any other failure of BEGIN IMMEDIATE answers false.
    return result == SQLITE_BUSY;
}

} // namespace

dvrIndexOutage::dvrIndexOutage(Kind kind, std::string settingsDirectory)
    : kind_(kind), root_(std::move(settingsDirectory) + "/drives/d") {
    std::filesystem::create_directories(root_);
    if (kind_ == Kind::diskFull) {
        mounted_ = ::mount("tmpfs", root_.c_str(), "tmpfs", 0, "size=1m") == 0;
        if (!mounted_)
            reason_ = "a size-limited tmpfs cannot be mounted here (needs CAP_SYS_ADMIN)";
    } else if (!hasProgram("sqlite3")) {
        reason_ = "the sqlite3 command is not installed";
    }
}

dvrIndexOutage::~dvrIndexOutage() {
    end();
    if (mounted_)
        ::umount2(root_.c_str(), MNT_DETACH);
}

const char* dvrIndexOutage::name(Kind kind) {
    return kind == Kind::diskFull ? "IndexDiskFull" : "IndexLockedByAnotherProgram";
}

bool dvrIndexOutage::begin() {
    if (kind_ == Kind::diskFull) {
        const int filler = ::open((root_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (filler < 0)
            return false;
        const std::vector<char> block(4096, 'f');
        // Writes 4 KiB blocks until a write fails; the outage holds only if that failure was
        // ENOSPC.
        while (::write(filler, block.data(), block.size()) > 0)
            ;
        const bool full = errno == ENOSPC;
        ::close(filler);
        return full;
    }
    if (holder_)
        return true;
    // exec makes the shell become sqlite3, so pclose waits on that process; the quotes keep the
    // path one argument.
    holder_ = ::popen(("exec sqlite3 '" + indexPath() + "' >/dev/null 2>&1").c_str(), "w");
    if (!holder_)
        return false;
    std::fputs("BEGIN IMMEDIATE;\n", holder_);
    std::fflush(holder_);
    // The child takes the lock on its own schedule, so this waits until a second connection is
    // refused its write transaction.
    return eventually([&] { return writeLockIsTaken(indexPath()); });
}

void dvrIndexOutage::end() {
    if (kind_ == Kind::diskFull) {
        ::unlink((root_ + "/filler").c_str());
        return;
    }
    if (!holder_)
        return;
    // Rolls back before quitting so the lock is released; pclose then waits for the process to
    // end.
    std::fputs("ROLLBACK;\n.quit\n", holder_);
    ::pclose(holder_);
    holder_ = nullptr;
}
