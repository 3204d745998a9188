#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "storage/dvrWritePosition.h"
#include "storage/scan/dvrPageRange.h"

class dvrDB_sqlite;
class dvrDriveRing;

// Gives index rows to the records of the page files, from their headers: the rows of a stretch
// of a page file are replaced by one row per record found there, so indexing a stretch twice
// changes nothing. What the recorder runs in the background over an index that lost its rows,
// and what "mirdal-storage rebuild" runs over a fresh one.
class dvrRecordIndexer {
public:
    // Asked under the statement lock just before a stretch's rows are written: false when the
    // stretch must be left alone (the writer has taken its page file since).
    using MayIndex = std::function<bool(const dvrPageRange&)>;

    struct Totals {
        std::uint64_t stretches = 0;
        std::uint64_t records = 0;
        std::uint64_t bytes = 0; // of the records found (headers and data)
        std::uint64_t skipped = 0; // stretches left alone
    };

    // statementLock, when given, is held around each stretch's transaction (the store's storage
    // statement lock, so the inserter and the deleter never overlap with it).
    dvrRecordIndexer(dvrDB_sqlite& database, const dvrDriveRing& ring, std::mutex* statementLock = nullptr,
                     MayIndex mayIndex = {});

    enum class Outcome {
        indexed, // the stretch's rows are committed (or it was left alone)
        held,    // another connection holds the index: nothing changed, try the stretch again later
        failed,  // the database refused (logged)
        stopped, // the stop flag was raised during the stretch
    };

    // Replaces the rows of the stretch in one IMMEDIATE transaction, so a held index costs no
    // wait inside the statement lock when the connection's busy wait is 0.
    Outcome index(const dvrPageRange& range, const std::atomic<bool>* stop = nullptr);
    const Totals& totals() const { return totals_; }

    // Every page file of the store as stretches, newest first: the page of the write position
    // up to it, then the ones before it in ring order, the oldest last.
    static std::vector<dvrPageRange> wholeStore(const dvrDriveRing& ring, const dvrWritePosition& position);

private:
    dvrDB_sqlite& database_;
    const dvrDriveRing& ring_;
    std::mutex* statementLock_;
    MayIndex mayIndex_;
    Totals totals_;
};
