#pragma once

#include <string>
#include <vector>

#include "storage/dvrDriveTable.h"

class dvrFileSystem;

// The recording store a view plays: the drives whose page files hold the records, the index
// database, and the running file system (when there is one) whose index writers pause while
// playback queries.
struct dvrPlaybackStore {
    std::vector<dvrDrive> drives;
    std::string indexPath;
    dvrFileSystem* fileSystem = nullptr;
    // A store without a running recorder is only read: its index is opened read-only.
    bool readOnly = false;

    // The running store when there is one, else the one "mirdal.drv" of the settings directory
    // describes, read-only. False, with the reason, when there is no drive description or no index.
    static bool find(const std::string& settingsDirectory, dvrPlaybackStore& store, std::string& reason);
    // The drive of a letter as the index stores it (without regard to case); null when none.
    const dvrDrive* driveOf(char letter) const;
};
