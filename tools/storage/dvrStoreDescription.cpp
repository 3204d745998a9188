/*
 * Loads the drive description file from the settings directory, and reports when it cannot be
 * used.
 */
#include "tools/storage/dvrStoreDescription.h"

bool dvrStoreDescription::load(const std::string& settingsDirectory, dvrDriveTable& table, std::ostream& out) {
    const std::string description = settingsDirectory + "/" + dvrDriveTable::fileName;
    if (table.load(description, settingsDirectory))
        return true;
    out << "No usable drive description in " << description << ".\n";
    return false;
}
