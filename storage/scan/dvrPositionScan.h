#pragma once

#include <cstdint>
#include <vector>

#include "storage/dvrWritePosition.h"
#include "storage/scan/dvrPageRange.h"

class dvrDriveRing;

// Finds where recording stopped from the page files alone, by the records' own headers: each
// record says when it was captured, and the writer fills the page files in ring order, so the
// newest records are those of the page file that was started last, up to where their run ends.
// Reads record headers only, never the frame data.
class dvrPositionScan {
public:
    explicit dvrPositionScan(const dvrDriveRing& ring);

    struct Result {
        bool found = false;             // at least one record was found
        dvrWritePosition end;           // right after the newest record
        std::int64_t newest = -1;       // its capture time in milliseconds since 1970
        std::uint64_t records = 0;      // records followed
        std::vector<dvrPageRange> walked; // the stretches those records fill, in ring order
    };

    // Reads the first record of every page file and follows the records of the one that was
    // started last to their end.
    Result findNewest() const;
    // Follows the records that continue the ring at `position`, also into the next page files,
    // as long as none is older than `newerThan` (milliseconds, -1 for any) by more than the
    // scanner's tolerance.
    Result continueFrom(const dvrWritePosition& position, std::int64_t newerThan) const;

private:
    const dvrDriveRing& ring_;
};
