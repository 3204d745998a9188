/*
 * Finds where recording stopped using only the record headers in the page files. findNewest opens
 * the first record of each page file on every usable drive and picks the page file whose first
 * capture stamp is largest. It then hands that page to continueFrom with no age limit.
 * continueFrom walks records from a position and follows the ring into later page files while they
 * carry the run on. It sums the records, the stretches walked, the newest stamp and the position
 * just past the last record into one Result. The ring supplies drives, paths, ring order and the
 * record end limit.
 */
#include "storage/scan/dvrPositionScan.h"

#include <algorithm>

#include "storage/dvrDriveRing.h"
#include "storage/scan/dvrPageScanner.h"

dvrPositionScan::dvrPositionScan(const dvrDriveRing& ring) : ring_(ring) {}

// Page files that cannot be opened, or have no readable record at offset 0, take no part. The
// comparison is strict, so on equal stamps the earlier drive and page keep the lead. When nothing
// is found, the default Result comes back with found false.
dvrPositionScan::Result dvrPositionScan::findNewest() const {
    Result result;
    const auto& drives = ring_.drives();
    bool any = false;
    dvrWritePosition newestPage;
    std::int64_t newestStart = -1;
    for (std::uint32_t drive = 0; drive < drives.size(); ++drive) {
        if (!ring_.isUsable(drive))
            continue;
        for (std::uint32_t page = 0; page < drives[drive].pageFileCount; ++page) {
            const dvrWritePosition position{drive, page, 0};
            dvrPageScanner scanner(ring_.pagePathOf(position), ring_.recordEndLimit());
            dvrPageScanner::Record first;
            if (!scanner.isOpen() || !scanner.recordAt(0, first))
                continue;
            if (!any || first.stamp > newestStart) {
                newestStart = first.stamp;
                newestPage = position;
                any = true;
            }
        }
    }
    if (!any)
        return result;
    // -1 lets the walk accept the chosen page's records whatever their age.
    return continueFrom(newestPage, -1);
}

dvrPositionScan::Result dvrPositionScan::continueFrom(const dvrWritePosition& position,
                                                      std::int64_t newerThan) const {
    // result.end starts at the given position, so a walk that finds nothing reports that position
    // unchanged.
    Result result;
    result.end = position;
    std::int64_t reference = newerThan;
    dvrWritePosition at = position;
    // Never more than once round the ring.
    std::uint64_t pages = 0;
    for (const dvrDrive& drive : ring_.drives())
        pages += drive.pageFileCount;
    // The loop is bounded by the ring's page count, and it also stops below when the next page
    // would be the starting one again.
    for (std::uint64_t step = 0; step <= pages; ++step) {
        dvrPageScanner scanner(ring_.pagePathOf(at), ring_.recordEndLimit());
        const dvrPageScanner::Walk walk =
            scanner.walk(at.offset, static_cast<std::uint32_t>(ring_.recordEndLimit()), reference);
        // The starting page may hold no records (for instance, a position at its end) and the walk
        // still goes on to the next page file. A later page with none ends the run.
        if (walk.records > 0) {
            result.found = true;
            result.records += walk.records;
            result.walked.push_back(dvrPageRange{at.drive, at.page, at.offset, walk.end});
            result.newest = std::max(result.newest, walk.newest);
            reference = std::max(reference, walk.newest);
            result.end = dvrWritePosition{at.drive, at.page, walk.end};
        } else if (step > 0) {
            break;
        }
        // The writer went on to the next page file when a record did not fit: its first record is
        // then as new as the last one here.
        dvrWritePosition next;
        if (!ring_.following(at, next) || (next.drive == position.drive && next.page == position.page))
            break;
        dvrPageScanner following(ring_.pagePathOf(next), ring_.recordEndLimit());
        dvrPageScanner::Record first;
        // With no stamp seen yet there is nothing to compare against, so the run ends. For
        // example, with reference at 10000 ms, a next file whose first record is older than 10000
        // minus the tolerance belongs to an earlier lap round the ring, so the walk stops.
        if (reference < 0 || !following.recordAt(0, first) ||
            first.stamp < reference - dvrPageScanner::toleranceMilliseconds)
            break;
        at = next;
    }
    return result;
}
