/*
 * Keeps a SQLite index database open and runs statements on it. runQuery takes a query's text and
 * values from buildSql, and run binds them to a cached prepared statement. runWaiting retries a
 * busy database with growing pauses until busyWait_ runs out, while attempt steps the statement
 * under one process-wide recursive lock and hands each row to a callback. Results are shaped as
 * times, column tables or index rows. lastError_ and lastFailureWasBusy_ carry the last failure
 * from the locked code to the retry loop.
 */
#include "storage/dvrDB_sqlite.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

#include "core/log/dvrLog.h"

namespace {

// Playback builds statements for many camera sets; the cache stays small.
constexpr std::size_t maximumCachedStatements = 64;

// True when stat succeeds on the path, whatever kind of file it is.
bool exists(const std::string& path) {
    struct stat status{};
    return ::stat(path.c_str(), &status) == 0;
}

// A NULL column gives empty text, because sqlite3_column_text returns null for it.
std::string textOf(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

} // namespace

// One lock for every database object in the process, held around each use of a connection or its
// statements; being recursive, it can be taken again by code that already holds it.
std::recursive_mutex& dvrDB_sqlite::statementLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Builds a read-only SQLite URI in which every byte other than letters, digits and /-._~ becomes
// %XX. "/data/a b" becomes "file:/data/a%20b", and the mode options follow.
std::string dvrDB_sqlite::readOnlyLocation(const std::string& path) {
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            // Three characters plus the terminator fill the four-byte buffer exactly.
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    // A -wal file beside the database means recent rows may live only in the write-ahead log.
    const bool log = exists(path + "-wal");
    const bool sharedMemory = exists(path + "-shm");
    if (log && !sharedMemory)
        logWarning("[DB] %s-wal has no shared-memory file beside it; what only that log holds is not read.",
                   path.c_str());
    // Without a log every row is in the file itself; with one, the shared memory opened read-only
    // makes SQLite read the log without writing a byte.
    return uri + (log && sharedMemory ? "?mode=ro&readonly_shm=1" : "?mode=ro&immutable=1");
}

// On any failure database_ ends null, and every later statement fails with "the index is not
// open". sqlite3_close is still called because SQLite can hand back a handle even when opening
// fails.
dvrDB_sqlite::dvrDB_sqlite(std::string path, Access access) : path_(std::move(path)) {
    std::lock_guard<std::recursive_mutex> guard(statementLock());
    const int opened = access == Access::readOnly
                           ? sqlite3_open_v2(readOnlyLocation(path_).c_str(), &database_,
                                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                           : sqlite3_open_v2(path_.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr);
    if (opened != SQLITE_OK) {
        sqlite3_close(database_);
        database_ = nullptr;
        logWarning("[DB] Couldn't open %s.", path_.c_str());
        return;
    }
    // No busy handler: SQLite would wait inside the statement lock. runWaiting waits outside it.
    sqlite3_busy_timeout(database_, 0);
    // FULL makes SQLite sync to disk on every commit.
    sqlite3_exec(database_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    logVerbose("DB %s opened", path_.c_str());
}

// The cached statements and the insert statement are finalized before the connection closes, as
// SQLite requires; finalizing a null statement does nothing.
dvrDB_sqlite::~dvrDB_sqlite() {
    std::lock_guard<std::recursive_mutex> guard(statementLock());
    for (auto& [text, statement] : statements_)
        sqlite3_finalize(statement);
    statements_.clear();
    sqlite3_finalize(insertStatement_);
    if (database_)
        sqlite3_close(database_);
}

// Called only from the preparation callbacks run inside attempt, so the statement lock is held.
// Statements are cached by exact text. When 64 are cached and a 65th text arrives, all 64 are
// finalized and the cache restarts with the new one.
sqlite3_stmt* dvrDB_sqlite::prepared(const std::string& text) {
    auto found = statements_.find(text);
    if (found != statements_.end())
        return found->second;
    if (statements_.size() >= maximumCachedStatements) {
        for (auto& [cachedText, statement] : statements_)
            sqlite3_finalize(statement);
        statements_.clear();
    }
    sqlite3_stmt* statement = nullptr;
    const int result = sqlite3_prepare_v3(database_, text.c_str(), static_cast<int>(text.size()),
                                          SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    // Records why the prepare failed, including whether the database was busy, so attempt can
    // choose to retry.
    if (result != SQLITE_OK) {
        noteFailure(result);
        sqlite3_finalize(statement);
        return nullptr;
    }
    statements_.emplace(text, statement);
    return statement;
}

// result & 0xff reduces an extended code to its primary one. SQLITE_BUSY_SNAPSHOT reduces to
// SQLITE_BUSY, yet the extended check still marks it as not busy, so it fails at once instead of
// being retried.
void dvrDB_sqlite::noteFailure(int result) {
    lastError_ = sqlite3_errmsg(database_);
    // A read transaction that saw an older snapshot can never write: waiting does not help it.
    lastFailureWasBusy_ = ((result & 0xff) == SQLITE_BUSY || (result & 0xff) == SQLITE_LOCKED) &&
                          sqlite3_extended_errcode(database_) != SQLITE_BUSY_SNAPSHOT;
}

// One try under the statement lock: prepare and bind through prepare, then step to the end,
// handing each row to onRow. Afterwards the statement is reset and its bindings cleared so the
// cached statement is ready for its next use; the outcome tells runWaiting whether to stop or
// retry.
dvrDB_sqlite::Outcome dvrDB_sqlite::attempt(const Preparation& prepare,
                                            const std::function<void(sqlite3_stmt*)>& onRow) {
    std::lock_guard<std::recursive_mutex> guard(statementLock());
    if (!database_) {
        lastError_ = "the index is not open";
        lastFailureWasBusy_ = false;
        return Outcome::failed;
    }
    sqlite3_stmt* statement = prepare();
    if (!statement)
        return lastFailureWasBusy_ ? Outcome::busy : Outcome::failed;
    bool anyRow = false;
    int result;
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
        anyRow = true;
        if (onRow)
            onRow(statement);
    }
    // The failure is recorded from the step's result before the statement is reset.
    if (result != SQLITE_DONE)
        noteFailure(result);
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (result == SQLITE_DONE)
        return Outcome::done;
    // Rows already handed out cannot be taken back: only a statement that gave none is tried again.
    return lastFailureWasBusy_ && !anyRow ? Outcome::busy : Outcome::failed;
}

// Retries busy attempts until busyWait_ has passed since the first try. The pause doubles from 1
// ms up to 100 ms and never runs past the deadline, so the sleeps go 1, 2, 4, ..., 64, 100, 100
// ms. With busyWait_ of zero, a busy attempt fails after one try.
bool dvrDB_sqlite::runWaiting(const std::string& text, const Preparation& prepare,
                              const std::function<void(sqlite3_stmt*)>& onRow) {
    const auto deadline = std::chrono::steady_clock::now() + busyWait_;
    std::chrono::milliseconds pause{1};
    while (true) {
        const Outcome outcome = attempt(prepare, onRow);
        if (outcome == Outcome::done)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (outcome == Outcome::failed || now >= deadline) {
            if (logFailures_)
                logWarning("[DB] %s (%s)", lastError_.c_str(), text.c_str());
            return false;
        }
        // Another program holds the index: wait outside the statement lock.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

// Values are bound to placeholders 1, 2, ... in order, on every attempt, because attempt clears
// the bindings after each try.
bool dvrDB_sqlite::run(const std::string& text, const std::vector<dvrDBValue>& values,
                       const std::function<void(sqlite3_stmt*)>& onRow) {
    return runWaiting(
        text,
        [&]() -> sqlite3_stmt* {
            sqlite3_stmt* statement = prepared(text);
            if (!statement)
                return nullptr;
            int index = 1;
            for (const dvrDBValue& value : values) {
                if (const auto* number = std::get_if<std::int64_t>(&value))
                    sqlite3_bind_int64(statement, index, *number);
                else {
                    const std::string& textValue = std::get<std::string>(value);
                    // SQLITE_TRANSIENT makes SQLite copy the text when it is bound.
                    sqlite3_bind_text(statement, index, textValue.data(), static_cast<int>(textValue.size()),
                                      SQLITE_TRANSIENT);
                }
                ++index;
            }
            return statement;
        },
        onRow);
}

// The insert statement is kept outside the cache, so a cache flush never finalizes it.
bool dvrDB_sqlite::insertRow(const dvrIndexRow& row) {
    return runWaiting(
        insertRowText,
        [&]() -> sqlite3_stmt* {
            // Prepared on first use and kept until destruction; after a failed prepare it is set
            // back to null, so the next insert tries again.
            if (!insertStatement_) {
                const int result = sqlite3_prepare_v3(database_, insertRowText, -1, SQLITE_PREPARE_PERSISTENT,
                                                      &insertStatement_, nullptr);
                if (result != SQLITE_OK) {
                    noteFailure(result);
                    sqlite3_finalize(insertStatement_);
                    insertStatement_ = nullptr;
                    return nullptr;
                }
            }
            sqlite3_stmt* statement = insertStatement_;
            sqlite3_bind_int64(statement, 1, row.time);
            sqlite3_bind_int64(statement, 2, row.milliseconds);
            sqlite3_bind_int64(statement, 3, row.bytes);
            sqlite3_bind_int64(statement, 4, row.flags);
            sqlite3_bind_int64(statement, 5, row.conditions);
            // SQLITE_STATIC has SQLite read row's own buffers without copying, so row must outlive
            // the step. It does, because attempt steps and clears the bindings before insertRow
            // returns.
            sqlite3_bind_text(statement, 6, row.codec.data(), static_cast<int>(row.codec.size()), SQLITE_STATIC);
            sqlite3_bind_int64(statement, 7, row.device);
            sqlite3_bind_int64(statement, 8, row.input);
            sqlite3_bind_text(statement, 9, row.partition.data(), static_cast<int>(row.partition.size()),
                              SQLITE_STATIC);
            sqlite3_bind_int64(statement, 10, row.page);
            sqlite3_bind_int64(statement, 11, row.offset);
            return statement;
        },
        {});
}

// Does nothing outside a transaction, because sqlite3_get_autocommit is nonzero when none is open.
// The lock is released before run takes it again in attempt, so the rollback's retries sleep
// without holding it.
void dvrDB_sqlite::rollback() {
    {
        std::lock_guard<std::recursive_mutex> guard(statementLock());
        if (!database_ || sqlite3_get_autocommit(database_))
            return;
    }
    // Kept so that lastError_ and lastFailureWasBusy_ still describe the failure that led to the
    // rollback, not the ROLLBACK itself.
    const std::string error = lastError_;
    const bool busy = lastFailureWasBusy_;
    run("ROLLBACK", {});
    lastError_ = error;
    lastFailureWasBusy_ = busy;
}

// Rows changed by the most recent INSERT, UPDATE or DELETE on this connection; 0 when it is not
// open.
int dvrDB_sqlite::changes() const {
    std::lock_guard<std::recursive_mutex> guard(statementLock());
    return database_ ? sqlite3_changes(database_) : 0;
}

bool dvrDB_sqlite::runQuery(const dvrDBQuery& query, const std::function<void(sqlite3_stmt*)>& onRow) {
    std::string text;
    std::vector<dvrDBValue> values;
    query.buildSql(text, values);
    // Empty text, such as the base query's, or text over the limit fails before the database is
    // touched and without a log line.
    if (text.empty() || text.size() > dvrDBQuery::maximumTextLength)
        return false;
    return run(text, values, onRow);
}

bool dvrDB_sqlite::execute(const dvrDBQuery& query) {
    bool anyRow = false;
    // Only counts rows, so a statement that returns none, such as an INSERT, gives false even when
    // it ran; changes tells what it did.
    bool ok = runQuery(query, [&](sqlite3_stmt*) { anyRow = true; });
    return ok && anyRow;
}

bool dvrDB_sqlite::queryTable(const dvrDBQuery& query, Table& table) {
    table.clear();
    // Columns are keyed by name, so two columns of one name, as in "SELECT a, a", append both of
    // their values for each row to the same vector.
    return runQuery(query, [&](sqlite3_stmt* statement) {
        int columns = sqlite3_column_count(statement);
        for (int column = 0; column < columns; ++column)
            table[sqlite3_column_name(statement, column)].push_back(textOf(statement, column));
    });
}

// Reads columns by position in the Datum order that SELECT * gives. codec is cut to 7 characters
// and partition to 3, and bytes and flags are cast to unsigned 32-bit, so -1 reads as 4294967295.
dvrIndexRow dvrDB_sqlite::rowOf(sqlite3_stmt* statement) {
    dvrIndexRow row;
    row.key = sqlite3_column_int64(statement, 0);
    row.time = sqlite3_column_int64(statement, 1);
    row.milliseconds = sqlite3_column_int(statement, 2);
    row.bytes = static_cast<std::uint32_t>(sqlite3_column_int64(statement, 3));
    row.flags = static_cast<std::uint32_t>(sqlite3_column_int64(statement, 4));
    row.conditions = sqlite3_column_int(statement, 5);
    row.codec = textOf(statement, 6).substr(0, 7);
    row.device = sqlite3_column_int(statement, 7);
    row.input = sqlite3_column_int(statement, 8);
    row.partition = textOf(statement, 9).substr(0, 3);
    row.page = sqlite3_column_int64(statement, 10);
    row.offset = sqlite3_column_int64(statement, 11);
    return row;
}

bool dvrDB_sqlite::queryFrames(const dvrDBQuery& query, std::vector<dvrIndexRow>& rows) {
    return runQuery(query, [&](sqlite3_stmt* statement) {
        // Rows with fewer than 12 columns are skipped, yet the query still counts as successful;
        // rows are appended and never cleared.
        if (sqlite3_column_count(statement) >= 12)
            rows.push_back(rowOf(statement));
    });
}

// Keeps the first column of each row as unsigned 32 bits and drops only a repeat of the value just
// before it, so 5, 5, 7, 5 gives 5, 7, 5.
bool dvrDB_sqlite::queryValues(const dvrDBQuery& query, std::vector<std::uint32_t>& values) {
    bool haveLast = false;
    std::uint32_t last = 0;
    return runQuery(query, [&](sqlite3_stmt* statement) {
        const auto value = static_cast<std::uint32_t>(sqlite3_column_int64(statement, 0));
        if (haveLast && value == last)
            return;
        values.push_back(value);
        last = value;
        haveLast = true;
    });
}

bool dvrDB_sqlite::queryTimes(const dvrDBQuery& query, std::vector<std::uint32_t>& times) {
    std::size_t before = times.size();
    // Values already in times do not count: the result is true only when this query appended at
    // least one.
    return queryValues(query, times) && times.size() > before;
}
