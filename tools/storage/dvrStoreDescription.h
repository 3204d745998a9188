#pragma once

#include <ostream>
#include <string>

#include "storage/dvrDriveTable.h"

// The drive description of the store in a settings directory, as the storage commands read it.
class dvrStoreDescription {
public:
    // False, with the reason written to out, when "mirdal.drv" cannot be read or describes no store.
    static bool load(const std::string& settingsDirectory, dvrDriveTable& table, std::ostream& out);
};
