/*
 * Gets the SQLite index file ready for recording. prepare can first run a read-only quick check
 * and move a file that fails it aside, together with its companion files. It then opens or creates
 * the file and applies the schema. The SQLite work in quickCheck and prepare runs under
 * dvrDB_sqlite's recursive statement lock.
 */
#include "storage/dvrIndexSchema.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>

#include "core/log/dvrLog.h"
#include "storage/dvrDB_sqlite.h"

namespace {

// Every table and index is made only if it does not exist, so running this on an existing index
// keeps its rows; the journal mode is set on each run.
constexpr const char* schema =
    "PRAGMA journal_mode=WAL;"
    "CREATE TABLE IF NOT EXISTS Datum (id INTEGER PRIMARY KEY, time INTEGER, milliseconds INTEGER, bytes INTEGER, "
    "flags INTEGER, conditions INTEGER, codec TEXT, from_device INTEGER, from_input INTEGER, phys_partition TEXT, "
    "phys_fn INTEGER, phys_offset INTEGER);"
    "CREATE INDEX IF NOT EXISTS Datum_time ON Datum (time);"
    "CREATE INDEX IF NOT EXISTS Datum_page ON Datum (phys_partition, phys_fn);"
    "CREATE TABLE IF NOT EXISTS Pointer (id INTEGER, type TEXT, phys_partition TEXT, phys_fn INTEGER, "
    "phys_offset INTEGER);";

bool exists(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

} // namespace

std::string dvrIndexSchema::setAside(const std::string& path, const char* label) {
    char stamp[48];
    // For a path index.db and the label damaged this gives index.db.damaged-<seconds since 1970>;
    // a name already taken in the same second gets -2, -3 and so on.
    std::snprintf(stamp, sizeof stamp, ".%s-%lld", label, static_cast<long long>(std::time(nullptr)));
    std::string aside = path + stamp;
    // Never over an earlier one of the same second.
    for (int n = 2; exists(aside); ++n)
        aside = path + stamp + "-" + std::to_string(n);
    // An empty result means the file stayed where it was. The write-ahead log, shared-memory and
    // journal files follow it under the same suffix, and a failure to move one of those is not
    // reported.
    if (std::rename(path.c_str(), aside.c_str()) != 0)
        return {};
    for (const char* companion : {"-wal", "-shm", "-journal"})
        if (exists(path + companion))
            std::rename((path + companion).c_str(), (aside + companion).c_str());
    return aside;
}

std::string dvrIndexSchema::quickCheck(const std::string& path) {
    std::lock_guard<std::recursive_mutex> guard(dvrDB_sqlite::statementLock());
    sqlite3* database = nullptr;
    std::string finding;
    // A check changes nothing: it neither writes the file nor folds the write-ahead log into it.
    if (sqlite3_open_v2(dvrDB_sqlite::readOnlyLocation(path).c_str(), &database, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
        // A failed open may still leave a handle that carries the message, and it must be closed
        // either way.
        finding = database ? sqlite3_errmsg(database) : "cannot be opened";
        sqlite3_close(database);
        return finding;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(database, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK) {
        finding = sqlite3_errmsg(database);
    } else {
        int result;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            // A sound file yields the single row ok. Several findings are joined with semicolons,
            // and reading stops once the text passes 400 characters.
            if (!finding.empty())
                finding += "; ";
            finding += text ? reinterpret_cast<const char*>(text) : "";
            if (finding.size() > 400)
                break;
        }
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            finding = sqlite3_errmsg(database);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return finding;
}

bool dvrIndexSchema::prepare(const std::string& path, bool check, const std::string& settingsDirectory) {
    if (check && exists(path)) {
        std::string finding = quickCheck(path);
        // Anything but exactly ok counts as damage, including an error message from the check
        // itself.
        if (finding != "ok") {
            const std::string aside = setAside(path, "damaged");
            logWarning("[DB] %s is damaged (%s); it was moved to %s and a new index is made. The recorder indexes "
                       "the page files again while it records; with the recorder stopped, \"mirdal-storage rebuild "
                       "%s\" does it at once.",
                       path.c_str(), finding.c_str(), aside.empty() ? "(nowhere: it cannot be moved)" : aside.c_str(),
                       settingsDirectory.empty() ? "<settings directory>" : settingsDirectory.c_str());
        }
    }
    std::lock_guard<std::recursive_mutex> guard(dvrDB_sqlite::statementLock());
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(path.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        logWarning("[DB] Couldn't open %s.", path.c_str());
        sqlite3_close(database);
        return false;
    }
    // Waits up to 10 seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(database, 10000);
    char* error = nullptr;
    bool ok = sqlite3_exec(database, schema, nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok) {
        logWarning("[DB] %s (%s)", error ? error : "unknown error", "creating the index tables");
        sqlite3_free(error);
    }
    sqlite3_close(database);
    return ok;
}
