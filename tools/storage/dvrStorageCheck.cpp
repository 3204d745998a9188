/*
 * Compares every Datum row of the index database with the record it points to in the page files.
 * It stops with a message before opening anything if the drive description is missing, the index
 * is absent, or SQLite's quick check reports damage. Result.opened is set only once the database
 * opens read-only. Each row the reader cannot match counts as a mismatch. Only the first
 * maximumListed mismatches are printed, and the totals always are.
 */
#include "tools/storage/dvrStorageCheck.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDriveTable.h"
#include "storage/dvrIndexSchema.h"
#include "storage/dvrRecordReader.h"
#include "tools/storage/dvrStoreDescription.h"

dvrStorageCheck::Result dvrStorageCheck::run(const std::string& settingsDirectory, std::ostream& out) {
    Result result;
    dvrDriveTable table;
    if (!dvrStoreDescription::load(settingsDirectory, table, out))
        return result;
    const std::string indexPath = table.indexDatabasePath(settingsDirectory);
    struct stat status{};
    if (::stat(indexPath.c_str(), &status) != 0) {
        out << "No index at " << indexPath << ".\n";
        return result;
    }
    const std::string integrity = dvrIndexSchema::quickCheck(indexPath);
    // quickCheck's text is shown as it stands when it is anything other than "ok".
    if (integrity != "ok") {
        out << "The index " << indexPath << " is damaged: " << integrity << "\n";
        return result;
    }
    dvrDB_sqlite database(indexPath, dvrDB_sqlite::Access::readOnly);
    if (!database.isOpen()) {
        out << "The index " << indexPath << " cannot be opened.\n";
        return result;
    }
    result.opened = true;
    dvrRecordReader reader(table.drives());
    // In page order, so the page files are read front to back.
    database.run("SELECT * FROM Datum ORDER BY phys_partition, phys_fn, phys_offset", {}, [&](sqlite3_stmt* statement) {
        const dvrIndexRow row = dvrDB_sqlite::rowOf(statement);
        ++result.rows;
        dvrStoredRecord::Parsed parsed;
        std::string reason;
        // A row that reads back as its record is counted and nothing more.
        if (reader.read(row, parsed, nullptr, reason))
            return;
        // The count keeps rising past the limit, so the summary still reports every mismatch.
        if (++result.mismatches <= maximumListed)
            out << "Row " << row.key << " (" << row.time << "." << row.milliseconds << ", board " << row.device
                << " input " << row.input << ") at " << row.partition << ":" << row.page << "+" << row.offset << ": "
                << reason << "\n";
    });
    out << result.rows << " index rows checked, " << result.mismatches << " do not match their records.\n";
    return result;
}
