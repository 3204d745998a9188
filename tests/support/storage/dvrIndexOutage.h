#pragma once

#include <cstdio>
#include <string>

// A time during which the index of a store takes no writes, made with real means: the small file
// system that holds the index fills up, or another program (the sqlite3 command) holds the
// index's write lock. The index lives in drive d's capture directory of the settings directory.
class dvrIndexOutage {
public:
    enum class Kind { diskFull, lockedByAnotherProgram };

    // For diskFull, mounts a small tmpfs as drive d's root before the store makes its index there.
    dvrIndexOutage(Kind kind, std::string settingsDirectory);
    // Ends the outage and unmounts.
    ~dvrIndexOutage();
    dvrIndexOutage(const dvrIndexOutage&) = delete;
    dvrIndexOutage& operator=(const dvrIndexOutage&) = delete;

    // False when this machine lacks the means (the reason says which).
    bool ready() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }

    // Starts the outage and returns once it holds: the disk is full, or the lock is taken.
    bool begin();
    void end();

    std::string indexPath() const { return root_ + "/capture/index.db"; }
    static const char* name(Kind kind);

private:
    Kind kind_;
    std::string root_;
    std::string reason_;
    bool mounted_ = false;
    FILE* holder_ = nullptr;
};
