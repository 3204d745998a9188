/*
 * Rebuilds the index rows of one stretch of a page file from the record headers. index() reads the
 * stretch before taking any lock. It then takes the optional statement lock, asks mayIndex, and
 * deletes and reinserts the stretch's rows inside a single BEGIN IMMEDIATE transaction. Any
 * failure rolls back, and a busy database is reported as held so the caller can retry. wholeStore
 * turns a write position into the list of stretches for the whole ring, newest first, ready to be
 * passed to index() one by one. Totals accumulate over every call on the same indexer.
 */
#include "storage/scan/dvrRecordIndexer.h"

#include <cctype>

#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDriveRing.h"
#include "storage/scan/dvrPageScanner.h"

dvrRecordIndexer::dvrRecordIndexer(dvrDB_sqlite& database, const dvrDriveRing& ring, std::mutex* statementLock,
                                   MayIndex mayIndex)
    : database_(database), ring_(ring), statementLock_(statementLock), mayIndex_(std::move(mayIndex)) {}

dvrRecordIndexer::Outcome dvrRecordIndexer::index(const dvrPageRange& range, const std::atomic<bool>* stop) {
    const dvrWritePosition start{range.drive, range.page, range.from};
    const char letter = ring_.letterOf(start);
    std::vector<dvrIndexRow> rows;
    std::uint64_t bytes = 0;
    bool stopped = false;
    {
        dvrPageScanner scanner(ring_.pagePathOf(start), ring_.recordEndLimit());
        // The callback checks the stop flag after each record. Returning false ends the walk, and
        // the rows gathered so far are then dropped without writing anything.
        scanner.walk(range.from, range.to, -1, [&](const dvrPageScanner::Record& record) {
            rows.push_back(record.row);
            bytes += record.length;
            stopped = stop && stop->load();
            return !stopped;
        });
    }
    if (stopped)
        return Outcome::stopped;
    const std::string partition(1, letter);
    // Every row gets the ring's drive letter as its partition and the stretch's page number,
    // whatever the header supplied.
    for (dvrIndexRow& row : rows) {
        row.partition = partition;
        row.page = range.page;
    }
    std::unique_lock<std::mutex> guard;
    if (statementLock_)
        guard = std::unique_lock<std::mutex>(*statementLock_);
    // A refused stretch is counted as skipped but reported as indexed, so callers treat it as
    // finished and do not retry it.
    if (mayIndex_ && !mayIndex_(range)) {
        ++totals_.skipped;
        return Outcome::indexed;
    }
    if (!database_.run("BEGIN IMMEDIATE", {}))
        return database_.lastFailureWasBusy() ? Outcome::held : Outcome::failed;
    // Rows of either case of the letter point into the same page file.
    const std::vector<dvrDBValue> stretch{
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))),
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))),
        std::int64_t{range.page}, std::int64_t{range.from}, std::int64_t{range.to}};
    // The range is half-open. A row at offset `to` belongs to the next stretch and is kept.
    bool ok = database_.run("DELETE FROM Datum WHERE phys_partition IN (?, ?) AND phys_fn = ? AND phys_offset >= ? "
                            "AND phys_offset < ?",
                            stretch);
    // Insertion stops at the first failed row, and the whole transaction is then rolled back
    // below.
    for (const dvrIndexRow& row : rows) {
        if (!ok)
            break;
        ok = database_.insertRow(row);
    }
    if (!ok || !database_.run("COMMIT", {})) {
        // The busy state is taken before rollback() runs, so it describes the statement that
        // failed.
        const bool held = database_.lastFailureWasBusy();
        database_.rollback();
        return held ? Outcome::held : Outcome::failed;
    }
    ++totals_.stretches;
    totals_.records += rows.size();
    totals_.bytes += bytes;
    return Outcome::indexed;
}

// Example: a ring of pages A0, A1, A2 with the position at A1 offset 500. The loop collects A2 and
// A0 and stops before A1. The result is then A1 0..500, A0 0..limit, A2 0..limit. When the offset
// is 0, or the write drive is unusable, the partial stretch is left out.
std::vector<dvrPageRange> dvrRecordIndexer::wholeStore(const dvrDriveRing& ring, const dvrWritePosition& position) {
    const auto limit = static_cast<std::uint32_t>(ring.recordEndLimit());
    // The ring from the page after the write position (the oldest) round to the write position.
    std::vector<dvrPageRange> oldestFirst;
    dvrWritePosition at = position;
    std::uint64_t pages = 0;
    for (const dvrDrive& drive : ring.drives())
        pages += drive.pageFileCount;
    for (std::uint64_t step = 0; step < pages; ++step) {
        dvrWritePosition next;
        if (!ring.following(at, next) || (next.drive == position.drive && next.page == position.page))
            break;
        oldestFirst.push_back(dvrPageRange{next.drive, next.page, 0, limit});
        at = next;
    }
    std::vector<dvrPageRange> stretches;
    if (position.offset > 0 && ring.isUsable(position.drive))
        stretches.push_back(dvrPageRange{position.drive, position.page, 0, position.offset});
    stretches.insert(stretches.end(), oldestFirst.rbegin(), oldestFirst.rend());
    return stretches;
}
