/*
 * Opens the single index connection the storage code shares, kept in a function-local static.
 * startDatabase runs before startFileSystem, which skips the index check because of it.
 * stopDatabase closes the connection by resetting it.
 */
#include "storage/dvrStorageStartUp.h"

#include <memory>
#include <sys/stat.h>

#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDriveTable.h"
#include "storage/dvrFileSystem.h"
#include "storage/dvrIndexSchema.h"

namespace {

std::unique_ptr<dvrDB_sqlite>& connection() {
    static std::unique_ptr<dvrDB_sqlite> database;
    return database;
}

bool exists(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

bool dvrStorageStartUp::startDatabase(const std::string& settingsDirectory) {
    const std::string description = settingsDirectory + "/" + dvrDriveTable::fileName;
    dvrDriveTable table;
    // The drive table is loaded only when its file exists.
    const bool described = exists(description) && table.load(description, settingsDirectory);
    const std::string path = table.indexDatabasePath(settingsDirectory);
    // With a drive table the index is prepared; without one, only an index that already exists is
    // opened.
    if (described) {
        if (!dvrFileSystem::prepareIndex(table, settingsDirectory))
            return false;
    } else if (!exists(path)) {
        return false; // passive mode without recordings: nothing to play either
    }
    // Replaces, and so destroys, any connection left from an earlier start.
    connection() = std::make_unique<dvrDB_sqlite>(path);
    return connection()->isOpen();
}

bool dvrStorageStartUp::startFileSystem(const std::string& settingsDirectory) {
    // The index was checked a moment ago by startDatabase.
    return dvrFileSystem::create(settingsDirectory, false);
}

void dvrStorageStartUp::stopFileSystem() { dvrFileSystem::destroy(); }

void dvrStorageStartUp::stopDatabase() { connection().reset(); }

dvrDB_sqlite* dvrStorageStartUp::database() { return connection().get(); }
