/*
 * Builds a new index from the page files, under an exclusive lock on the index directory. Drives
 * whose recording directory exists are marked usable. Any existing index is moved aside before a
 * new empty one is prepared. The newest record found sets the write position, and the whole store
 * is split into stretches for indexing. Each stretch is indexed in turn, with a progress line per
 * page file. The resume position is stored last in the Pointer table. Result.done is set only when
 * every step has succeeded.
 */
#include "tools/storage/dvrStorageRebuild.h"

#include <chrono>
#include <iomanip>
#include <sys/stat.h>

#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDriveRing.h"
#include "storage/dvrDriveTable.h"
#include "storage/dvrIndexSchema.h"
#include "storage/dvrStoreLock.h"
#include "storage/scan/dvrPositionRestore.h"
#include "storage/scan/dvrPositionScan.h"
#include "storage/scan/dvrRecordIndexer.h"
#include "tools/storage/dvrStoreDescription.h"

namespace {

bool isDirectory(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool exists(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

dvrStorageRebuild::Result dvrStorageRebuild::run(const std::string& settingsDirectory, std::ostream& out,
                                                 std::ostream& progress) {
    Result result;
    dvrDriveTable table;
    if (!dvrStoreDescription::load(settingsDirectory, table, out))
        return result;
    const std::string indexPath = table.indexDatabasePath(settingsDirectory);
    // The directory part before the last slash. The lock file and the new index both live there.
    const std::string indexDirectory = indexPath.substr(0, indexPath.find_last_of('/'));
    if (!isDirectory(indexDirectory)) {
        out << "There is no directory " << indexDirectory << " for the index (is drive d mounted?).\n";
        return result;
    }
    // This fails while a recorder holds the store. The lock is held until run returns.
    dvrStoreLock lock(indexDirectory, dvrStoreLock::Kind::exclusive);
    if (!lock.isHeld()) {
        out << "A recorder is using the store in " << settingsDirectory << "; stop it before rebuilding its index.\n";
        return result;
    }
    dvrDriveRing ring(table.drives());
    for (std::uint32_t drive = 0; drive < table.drives().size(); ++drive)
        ring.setUsable(drive, isDirectory(dvrDriveTable::recordingDirectory(table.drives()[drive])));

    if (exists(indexPath)) {
        // An empty path means the rename failed, and the rebuild stops before anything is
        // overwritten.
        const std::string aside = dvrIndexSchema::setAside(indexPath, "replaced");
        if (aside.empty()) {
            out << "The index " << indexPath << " cannot be moved aside.\n";
            return result;
        }
        out << "The old index was moved to " << aside << ".\n";
    }
    if (!dvrIndexSchema::prepare(indexPath, false)) {
        out << "A new index cannot be made at " << indexPath << ".\n";
        return result;
    }
    dvrDB_sqlite database(indexPath);
    if (!database.isOpen()) {
        out << "The new index " << indexPath << " cannot be opened.\n";
        return result;
    }

    const auto started = std::chrono::steady_clock::now();
    const dvrPositionScan::Result newest = dvrPositionScan(ring).findNewest();
    // A store with no records resumes from a default-constructed position.
    ring.setPosition(newest.found ? newest.end : dvrWritePosition{});
    const dvrWritePosition position = ring.position();
    const auto stretches = dvrRecordIndexer::wholeStore(ring, position);
    dvrRecordIndexer indexer(database, ring);
    std::size_t done = 0;
    for (const dvrPageRange& stretch : stretches) {
        const std::uint64_t recordsBefore = indexer.totals().records;
        // Anything other than indexed ends the rebuild. The new index keeps the stretches already
        // done, and no Pointer row is written.
        if (indexer.index(stretch) != dvrRecordIndexer::Outcome::indexed) {
            out << "The index refused the rows of " << ring.pagePathOf({stretch.drive, stretch.page, 0}) << ".\n";
            return result;
        }
        ++done;
        // The per-file count is the growth of the running total across this stretch.
        progress << "mirdal-storage: page file " << done << " of " << stretches.size() << " ("
                 << ring.pagePathOf({stretch.drive, stretch.page, 0}) << "): "
                 << indexer.totals().records - recordsBefore << " records, " << indexer.totals().records
                 << " in all\n"
                 << std::flush;
    }
    // The Pointer row holds the ring's letter with the resume page and offset, in the same columns
    // that Datum rows use.
    const std::vector<dvrDBValue> pointer{std::string(1, ring.letter()), std::int64_t{position.page},
                                          std::int64_t{position.offset}};
    if (!database.run("INSERT INTO Pointer (id, type, phys_partition, phys_fn, phys_offset) VALUES (0, "
                      "'record_store', ?, ?, ?)",
                      pointer)) {
        out << "The write position cannot be stored in " << indexPath << ".\n";
        return result;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    result.done = true;
    result.records = indexer.totals().records;
    result.pageFiles = stretches.size();
    result.bytes = indexer.totals().bytes;
    out << result.records << " records of " << result.pageFiles << " page files indexed in " << std::fixed
        << std::setprecision(1) << seconds << " s; recording resumes at " << dvrPositionRestore::describe(ring, position)
        << ".\n";
    return result;
}
