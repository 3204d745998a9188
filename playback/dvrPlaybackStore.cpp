/*
 * Locates the recording store for playback. It uses the running file system's drives and index
 * when there is one, else the drive table in the settings directory, read-only.
 */
#include "playback/dvrPlaybackStore.h"

#include <cctype>
#include <sys/stat.h>

#include "storage/dvrFileSystem.h"

bool dvrPlaybackStore::find(const std::string& settingsDirectory, dvrPlaybackStore& store, std::string& reason) {
    // A running recorder takes precedence; readOnly keeps whatever value the store held before.
    if (dvrFileSystem* running = dvrFileSystem::instance()) {
        store.drives = running->drives();
        store.indexPath = running->indexPath();
        store.fileSystem = running;
        return true;
    }
    dvrDriveTable table;
    const std::string description = settingsDirectory + "/" + dvrDriveTable::fileName;
    if (!table.load(description, settingsDirectory)) {
        reason = "no usable drive description " + description;
        return false;
    }
    store.drives = table.drives();
    store.indexPath = table.indexDatabasePath(settingsDirectory);
    store.fileSystem = nullptr;
    store.readOnly = true;
    // Only existence is checked; when it fails, the store's fields are already filled in.
    struct stat status{};
    if (::stat(store.indexPath.c_str(), &status) != 0) {
        reason = "no index database " + store.indexPath;
        return false;
    }
    return true;
}

const dvrDrive* dvrPlaybackStore::driveOf(char letter) const {
    for (const dvrDrive& drive : drives)
        if (std::tolower(static_cast<unsigned char>(drive.letter)) == std::tolower(static_cast<unsigned char>(letter)))
            return &drive;
    return nullptr;
}
