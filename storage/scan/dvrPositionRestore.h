#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/dvrWritePosition.h"
#include "storage/scan/dvrPageRange.h"

class dvrDB_sqlite;
class dvrDriveRing;

// Decides where the writer resumes at start. The index's record_store pointer is taken when it
// names a place inside the drive table and agrees with the newest index row; a missing, broken or
// contradicted pointer gives way to the end of the newest indexed record when that record is still
// on its page file, and to the page files' own record headers when nothing in the index can be
// trusted. Records the page files hold beyond that point (written after the last commit) are
// stepped over, never overwritten. Every departure from the pointer is logged with its reason.
class dvrPositionRestore {
public:
    struct Decision {
        dvrWritePosition position;
        // The index has no rows while the page files hold records: all of them need rows.
        bool indexWholeStore = false;
        // Stretches of records that no index row describes (behind the stored position).
        std::vector<dvrPageRange> unindexed;
        // The index lacks a pointer row, or holds one that must be rewritten.
        bool rewritePointer = false;
    };

    static Decision decide(dvrDB_sqlite& database, const dvrDriveRing& ring);

    // "D:3+1234": drive letter, page and offset of a position.
    static std::string describe(const dvrDriveRing& ring, const dvrWritePosition& position);
};
