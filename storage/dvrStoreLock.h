#pragma once

#include <string>

// An advisory lock on a store's index directory (drive d's capture directory): the recorder
// holds it shared while its file system runs, "mirdal-storage rebuild" exclusively, so an index
// is never replaced under a recorder that writes to it. Never waits.
class dvrStoreLock {
public:
    enum class Kind { shared, exclusive };

    dvrStoreLock(const std::string& directory, Kind kind);
    ~dvrStoreLock();
    dvrStoreLock(const dvrStoreLock&) = delete;
    dvrStoreLock& operator=(const dvrStoreLock&) = delete;

    // False when the directory cannot be opened or another holder excludes this one.
    bool isHeld() const { return held_; }

private:
    int descriptor_ = -1;
    bool held_ = false;
};
