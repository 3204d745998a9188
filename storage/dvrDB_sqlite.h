#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "storage/dvrDB_sql.h"

struct sqlite3;
struct sqlite3_stmt;

// One SQLite connection to the index database. Statements are prepared once per connection and
// run with bound values. One process-wide lock is held around every statement of every
// connection, so the index threads and playback never run statements at the same time. While
// another program holds the index, a statement waits without that lock, so the statements of
// every other thread go on meanwhile.
class dvrDB_sqlite : public dvrDB_sql {
public:
    static constexpr const char* insertRowText =
        "INSERT INTO Datum (time, milliseconds, bytes, flags, conditions, codec, from_device, from_input, "
        "phys_partition, phys_fn, phys_offset) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

    enum class Access { readWrite, readOnly };

    // Opens the file (it must exist; dvrIndexSchema makes it); logs "[DB] Couldn't open %s."
    // on failure and every operation then fails. Read-only connections never change a byte of
    // the index or its companion files, and see what its write-ahead log holds.
    explicit dvrDB_sqlite(std::string path, Access access = Access::readWrite);
    ~dvrDB_sqlite() override;
    dvrDB_sqlite(const dvrDB_sqlite&) = delete;
    dvrDB_sqlite& operator=(const dvrDB_sqlite&) = delete;

    bool isOpen() const { return database_ != nullptr; }
    // How long a statement waits while another connection holds the index (10 s unless set;
    // 0 for owners that try again themselves).
    void setBusyWait(std::chrono::milliseconds wait) { busyWait_ = wait; }
    // Whether a failed statement logs "[DB] ..." (owners that report failures themselves turn it off).
    void setLogFailures(bool log) { logFailures_ = log; }
    // SQLite's text for the last failure, and whether it was another connection holding the index.
    const std::string& lastError() const { return lastError_; }
    bool lastFailureWasBusy() const { return lastFailureWasBusy_; }
    const std::string& path() const { return path_; }

    bool execute(const dvrDBQuery& query) override;
    bool queryTimes(const dvrDBQuery& query, std::vector<std::uint32_t>& times) override;
    bool queryTable(const dvrDBQuery& query, Table& table) override;
    bool queryFrames(const dvrDBQuery& query, std::vector<dvrIndexRow>& rows) override;
    // The first column of every row, as unsigned 32-bit integers (times run past 2038); runs of
    // equal values collapse to one.
    virtual bool queryValues(const dvrDBQuery& query, std::vector<std::uint32_t>& values);

    // Runs a statement with its values; onRow sees each result row. False (logged) on failure.
    bool run(const std::string& text, const std::vector<dvrDBValue>& values,
             const std::function<void(sqlite3_stmt*)>& onRow = {});
    // One Datum row, with the cached insert statement.
    bool insertRow(const dvrIndexRow& row);
    // Rows changed by the last statement.
    int changes() const;
    // Rolls back the open transaction, if SQLite has not already; lastError() stays the failure
    // that made the caller roll back.
    void rollback();

    // The URI that opens path for reading without changing any of its files: through the
    // shared-memory file opened read-only when a write-ahead log is there, as an unchanging file
    // when there is none (logged when the log's shared-memory file is missing: the log is not read).
    static std::string readOnlyLocation(const std::string& path);

    // Held around every statement; re-entrant for its holder.
    static std::recursive_mutex& statementLock();

    // Converts the current row of a "SELECT *" on Datum.
    static dvrIndexRow rowOf(sqlite3_stmt* statement);

private:
    enum class Outcome { done, busy, failed };
    // Under the statement lock: the prepared statement with its values bound, or null.
    using Preparation = std::function<sqlite3_stmt*()>;

    sqlite3_stmt* prepared(const std::string& text);
    // One try under the statement lock.
    Outcome attempt(const Preparation& prepare, const std::function<void(sqlite3_stmt*)>& onRow);
    // Tries until done, failed, or the busy wait is over; logs a failure.
    bool runWaiting(const std::string& text, const Preparation& prepare,
                    const std::function<void(sqlite3_stmt*)>& onRow);
    bool runQuery(const dvrDBQuery& query, const std::function<void(sqlite3_stmt*)>& onRow);
    void noteFailure(int result);

    std::string path_;
    sqlite3* database_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
    // The statement of every stored frame, kept apart from the cache so no lookup costs a hash.
    sqlite3_stmt* insertStatement_ = nullptr;
    std::chrono::milliseconds busyWait_{10000};
    bool logFailures_ = true;
    std::string lastError_;
    bool lastFailureWasBusy_ = false;
};
