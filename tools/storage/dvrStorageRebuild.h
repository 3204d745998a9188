#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// "mirdal-storage rebuild": makes a fresh index from the page files of a store. Every record the
// page files hold becomes its Datum row, and the write position after the newest record becomes
// the record_store pointer. The old index is kept beside the new one. Refuses while a recorder
// uses the store.
class dvrStorageRebuild {
public:
    struct Result {
        bool done = false;
        std::uint64_t records = 0;
        std::uint64_t pageFiles = 0; // page files looked at
        std::uint64_t bytes = 0;     // of the records found
    };

    // The summary goes to out, a line per page file to progress.
    static Result run(const std::string& settingsDirectory, std::ostream& out, std::ostream& progress);
};
