/*
 * Chooses where the writer resumes at start, from three sources: the stored write position in
 * Pointer, the newest row in Datum, and the page files themselves through dvrPositionScan. decide
 * uses the stored position when it sits exactly where the last row of its page file ends.
 * Otherwise it uses the end of the newest row, if that record is still on disk as described, and
 * otherwise whatever a scan of the page files finds. From the chosen base it then looks for
 * records written after the last commit. The Decision carries the position, whether to rewrite the
 * pointer, what was walked without rows, and whether to index the whole store.
 */
#include "storage/scan/dvrPositionRestore.h"

#include <cctype>
#include <ctime>
#include <sqlite3.h>

#include "core/log/dvrLog.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDriveRing.h"
#include "storage/dvrStoredRecord.h"
#include "storage/scan/dvrPageScanner.h"
#include "storage/scan/dvrPositionScan.h"

namespace {

// A position as the index stores it, before it is checked.
struct StoredPlace {
    std::string letter;
    bool numbers = false; // page and offset are integers
    std::int64_t page = 0;
    std::int64_t offset = 0;
};

// Reads a letter, page and offset from three consecutive columns starting at first. numbers is
// false when either of the two number columns holds anything other than an integer, such as text
// or NULL, because sqlite3_column_int64 would quietly turn those into numbers.
StoredPlace placeOf(sqlite3_stmt* statement, int first) {
    StoredPlace place;
    const unsigned char* letter = sqlite3_column_text(statement, first);
    place.letter = letter ? reinterpret_cast<const char*>(letter) : "";
    place.numbers = sqlite3_column_type(statement, first + 1) == SQLITE_INTEGER &&
                    sqlite3_column_type(statement, first + 2) == SQLITE_INTEGER;
    place.page = sqlite3_column_int64(statement, first + 1);
    place.offset = sqlite3_column_int64(statement, first + 2);
    return place;
}

// The place as a position of the ring, or the reason it is none.
std::optional<dvrWritePosition> check(const StoredPlace& place, const dvrDriveRing& ring, std::string& reason) {
    const auto& drives = ring.drives();
    std::optional<std::uint32_t> drive;
    // Letters match regardless of case and the first matching drive wins; a letter of any length
    // other than one never matches.
    if (place.letter.size() == 1)
        for (std::uint32_t i = 0; i < drives.size() && !drive; ++i)
            if (std::tolower(static_cast<unsigned char>(drives[i].letter)) ==
                std::tolower(static_cast<unsigned char>(place.letter[0])))
                drive = i;
    if (!drive) {
        reason = "drive \"" + place.letter + "\" is not in the drive table";
        return std::nullopt;
    }
    if (!place.numbers) {
        reason = "its page or offset is not a number";
        return std::nullopt;
    }
    if (place.page < 0 || place.page >= drives[*drive].pageFileCount) {
        reason = "page " + std::to_string(place.page) + " is not among the " +
                 std::to_string(drives[*drive].pageFileCount) + " page files of drive " + drives[*drive].letter;
        return std::nullopt;
    }
    // An offset equal to recordEndLimit is still accepted.
    if (place.offset < 0 || static_cast<std::uint64_t>(place.offset) > ring.recordEndLimit()) {
        reason = "offset " + std::to_string(place.offset) + " lies outside a page file";
        return std::nullopt;
    }
    return dvrWritePosition{*drive, static_cast<std::uint32_t>(place.page), static_cast<std::uint32_t>(place.offset)};
}

// The newest index row: where its record lies and ends, when it was captured, and whether the
// record is still on the disk as the row describes it.
struct NewestRow {
    StoredPlace place;
    std::int64_t time = 0;
    std::int64_t milliseconds = 0;
    std::int64_t bytes = 0;
    std::int64_t flags = 0;
    std::int64_t device = 0;
    std::int64_t input = 0;
    std::string codec;
};

// Takes the row with the latest time and milliseconds, and among equal times the highest id. The
// result is empty when Datum has no rows or the query yields none.
std::optional<NewestRow> newestRow(dvrDB_sqlite& database) {
    std::optional<NewestRow> newest;
    database.run("SELECT phys_partition, phys_fn, phys_offset, time, milliseconds, bytes, flags, from_device, "
                 "from_input, codec FROM Datum ORDER BY time DESC, milliseconds DESC, id DESC LIMIT 1",
                 {}, [&](sqlite3_stmt* statement) {
                     NewestRow row;
                     row.place = placeOf(statement, 0);
                     row.time = sqlite3_column_int64(statement, 3);
                     row.milliseconds = sqlite3_column_int64(statement, 4);
                     row.bytes = sqlite3_column_int64(statement, 5);
                     row.flags = sqlite3_column_int64(statement, 6);
                     row.device = sqlite3_column_int64(statement, 7);
                     row.input = sqlite3_column_int64(statement, 8);
                     const unsigned char* codec = sqlite3_column_text(statement, 9);
                     row.codec = codec ? reinterpret_cast<const char*>(codec) : "";
                     newest = row;
                 });
    return newest;
}

// Milliseconds since 1970 of the row's capture, -1 when the row's time is not a time.
std::int64_t stampOf(const NewestRow& row) {
    // The bounds are those of the extension's unsigned 32-bit seconds and of a millisecond count;
    // time 5 with milliseconds 7 gives 5007.
    if (row.time < 0 || row.time > 0xffffffffLL || row.milliseconds < 0 || row.milliseconds > 999)
        return -1;
    return row.time * 1000 + row.milliseconds;
}

// Where the newest row's record ends, when the row's values make sense.
std::optional<dvrWritePosition> endOf(const NewestRow& row, const dvrDriveRing& ring) {
    std::string reason;
    std::optional<dvrWritePosition> start = check(row.place, ring, reason);
    // A size of 0, or one above the stored limit for the codec, means the row's values cannot
    // describe a record.
    if (!start || row.bytes < 1 || row.bytes > dvrStoredRecord::maximumStoredBytesOf(row.codec))
        return std::nullopt;
    const std::int64_t extension = (row.flags & dvrStoredRecord::extensionFlag) ? dvrStoredRecord::extensionSize : 0;
    // Example: a row at offset 1000 with 500 bytes and bit 15 set in its flags ends at 1000 + 220
    // + 32 + 500 = 1752.
    const std::int64_t end = start->offset + std::int64_t{dvrStoredRecord::headerSize} + extension + row.bytes;
    if (static_cast<std::uint64_t>(end) > ring.recordEndLimit())
        return std::nullopt;
    return dvrWritePosition{start->drive, start->page, static_cast<std::uint32_t>(end)};
}

bool recordIsOnDisk(const NewestRow& row, const dvrDriveRing& ring) {
    std::string reason;
    std::optional<dvrWritePosition> start = check(row.place, ring, reason);
    if (!start)
        return false;
    // The record is read again and compared field by field. Flags are not compared, and device and
    // input are compared only in their low byte, the width the extension keeps.
    dvrPageScanner scanner(ring.pagePathOf(*start), ring.recordEndLimit());
    dvrPageScanner::Record record;
    return scanner.recordAt(start->offset, record) && record.row.time == row.time &&
           record.row.milliseconds == row.milliseconds && record.row.bytes == row.bytes &&
           record.row.device == (row.device & 0xff) && record.row.input == (row.input & 0xff) &&
           record.row.codec == row.codec;
}

// Whether the pointer is where the last indexed record of its page file ends (or at the start of a
// page file without rows): the inserter moves it there with every commit, so anything else means
// the pointer, not the rows, is damaged.
bool pointerFitsRows(dvrDB_sqlite& database, const dvrDriveRing& ring, const dvrWritePosition& pointer,
                     std::string& reason) {
    // Rows may name the drive in either case, so both spellings are queried.
    const char letter = ring.letterOf(pointer);
    const std::vector<dvrDBValue> page{
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))),
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter)))),
        std::int64_t{pointer.page}};
    std::optional<std::int64_t> lastStart;
    std::int64_t lastEnd = 0;
    database.run("SELECT phys_offset, bytes, flags FROM Datum WHERE phys_partition IN (?, ?) AND phys_fn = ? ORDER BY "
                 "phys_offset DESC LIMIT 1",
                 page, [&](sqlite3_stmt* statement) {
                     lastStart = sqlite3_column_int64(statement, 0);
                     const std::int64_t extension =
                         (sqlite3_column_int64(statement, 2) & dvrStoredRecord::extensionFlag)
                             ? dvrStoredRecord::extensionSize
                             : 0;
                     lastEnd = *lastStart + std::int64_t{dvrStoredRecord::headerSize} + extension +
                               sqlite3_column_int64(statement, 1);
                 });
    // A last row that starts at or past the pointer means the pointer lags the rows. With the
    // example above, a pointer of 1752 fits, while 1700 or 1800 do not.
    if (lastStart && *lastStart >= pointer.offset)
        reason = "index rows lie behind it";
    else if (lastStart && lastEnd != pointer.offset)
        reason = "the last indexed record of its page file ends at " + std::to_string(lastEnd);
    else if (!lastStart && pointer.offset != 0)
        reason = "no indexed record of its page file ends there";
    else
        return true;
    return false;
}

// Formats a millisecond stamp as UTC to the second; the text stays "?" when gmtime_r cannot
// convert it.
std::string timeText(std::int64_t stamp) {
    const std::time_t seconds = static_cast<std::time_t>(stamp / 1000);
    std::tm parts{};
    char text[40] = "?";
    if (gmtime_r(&seconds, &parts))
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
    return text;
}

} // namespace

// Letter, colon, page and offset, such as d:3+1752 for drive d, page 3, offset 1752.
std::string dvrPositionRestore::describe(const dvrDriveRing& ring, const dvrWritePosition& position) {
    return std::string(1, ring.letterOf(position)) + ":" + std::to_string(position.page) + "+" +
           std::to_string(position.offset);
}

dvrPositionRestore::Decision dvrPositionRestore::decide(dvrDB_sqlite& database, const dvrDriveRing& ring) {
    Decision decision;
    std::optional<StoredPlace> storedPlace;
    // SQLite's LIKE compares ASCII letters without regard to case; only the first matching row is
    // used.
    database.run("SELECT phys_partition, phys_fn, phys_offset FROM Pointer WHERE type LIKE 'record_store'", {},
                 [&](sqlite3_stmt* statement) {
                     if (!storedPlace)
                         storedPlace = placeOf(statement, 0);
                 });
    std::string pointerProblem = "the index holds no write position";
    std::optional<dvrWritePosition> pointer;
    if (storedPlace) {
        std::string reason;
        pointer = check(*storedPlace, ring, reason);
        if (!pointer)
            pointerProblem = "the stored write position is not usable: " + reason;
    }
    const std::optional<NewestRow> newest = newestRow(database);
    const dvrPositionScan scan(ring);

    // With no rows at all, the scan decides first and the stored pointer second; with neither, the
    // position stays the Decision's default.
    if (!newest) {
        // Nothing indexed: the page files are the only memory of what was recorded.
        const dvrPositionScan::Result found = scan.findNewest();
        if (found.found) {
            decision.position = found.end;
            decision.indexWholeStore = true;
            logWarning("[FS] The index holds no recordings, but the page files do: the newest record (%s) ends at "
                       "%s, so recording resumes there.",
                       timeText(found.newest).c_str(), describe(ring, found.end).c_str());
        } else if (pointer) {
            decision.position = *pointer;
        }
        // The pointer is written back whenever it was unusable or differs from the chosen
        // position.
        decision.rewritePointer = !pointer || !(*pointer == decision.position);
        return decision;
    }

    const std::optional<dvrWritePosition> rowEnd = endOf(*newest, ring);
    const std::int64_t newestStamp = stampOf(*newest);
    dvrWritePosition base;
    std::string reason;
    // pointerFitsRows runs only for a pointer that passed check, and its reason replaces the
    // default problem text.
    const bool pointerFits = pointer && pointerFitsRows(database, ring, *pointer, reason);
    if (pointer && !pointerFits)
        pointerProblem = "the stored write position " + describe(ring, *pointer) + " is not usable: " + reason;
    if (pointerFits) {
        base = *pointer;
    } else if (rowEnd && newestStamp >= 0 && recordIsOnDisk(*newest, ring)) {
        base = *rowEnd;
        decision.rewritePointer = true;
        logWarning("[FS] %s; recording resumes behind the newest indexed record, at %s.", pointerProblem.c_str(),
                   describe(ring, base).c_str());
    } else {
        // With both the pointer and the newest row rejected, the scan's end is taken, falling back
        // to the pointer and then to the default position. The walked stretch becomes unindexed so
        // that its rows are written again. The function then returns without continuing from the
        // base.
        const dvrPositionScan::Result found = scan.findNewest();
        base = found.found ? found.end : (pointer ? *pointer : dvrWritePosition{});
        decision.rewritePointer = true;
        // The rows of the newest records cannot be trusted either: they are made again.
        decision.unindexed = found.walked;
        logWarning("[FS] %s, and the newest index row does not match its record; the page files say the newest "
                   "record ends at %s, so recording resumes there.",
                   pointerProblem.c_str(), describe(ring, base).c_str());
        decision.position = base;
        return decision;
    }
    decision.position = base;
    // Without a valid stamp there is no reference time to give continueFrom, so the base stands.
    if (newestStamp < 0)
        return decision;
    // Records written after the last commit (a kill, a power cut, a lost journal) follow the
    // stored position; the writer goes on after them.
    const dvrPositionScan::Result behind = scan.continueFrom(base, newestStamp);
    // When the scan ends where it started, nothing follows the base, and the pointer keeps its
    // earlier verdict.
    if (behind.found && !(behind.end == base)) {
        decision.position = behind.end;
        decision.unindexed = behind.walked;
        decision.rewritePointer = true;
        logWarning("[FS] %llu records behind the stored write position %s have no index rows (the recorder ended "
                   "before it indexed them); recording resumes after them, at %s.",
                   static_cast<unsigned long long>(behind.records), describe(ring, base).c_str(),
                   describe(ring, behind.end).c_str());
    }
    return decision;
}
