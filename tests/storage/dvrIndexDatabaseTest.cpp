/*
 * Tests the index store. dvrIndexSchema::prepare creates or replaces the index file with its Datum
 * table, and quickCheck reports its integrity. dvrDB_sqlite inserts rows and runs statements,
 * failing softly with logged errors. The query classes build statement text with ? placeholders
 * plus a matching value list. Tests that change TZ or break files restore or replace what they
 * touched, so the tests stay independent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

#include "storage/dvrDBQuery_day.h"
#include "storage/dvrDBQuery_minutes.h"
#include "storage/dvrDBQuery_recordings.h"
#include "storage/dvrDBQuery_sql.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrIndexSchema.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrTemporaryDirectory.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

// Fixed values for every field except time, device, input and offset let a test build the same
// expected row and compare whole rows.
dvrIndexRow row(std::int64_t time, std::int32_t device, std::int32_t input, std::int64_t offset = 0) {
    dvrIndexRow r;
    r.time = time;
    r.milliseconds = 5;
    r.bytes = 100;
    r.flags = 0x8001;
    r.codec = "MPG4";
    r.device = device;
    r.input = input;
    r.partition = "d";
    r.page = 3;
    r.offset = offset;
    return r;
}

TEST(dvrIndexDatabase, MakesTablesAndIndexesInTheirOrder) {
    dvrTemporaryDirectory directory;
    const std::string path = directory.file("index.db");
    ASSERT_TRUE(dvrIndexSchema::prepare(path));
    dvrDB_sqlite database(path);
    dvrDB_sql::Table table;
    ASSERT_TRUE(database.queryTable(dvrDBQuery_sql("SELECT name FROM pragma_table_info('Datum') ORDER BY cid"), table));
    EXPECT_EQ(table["name"], (std::vector<std::string>{"id", "time", "milliseconds", "bytes", "flags", "conditions",
                                                      "codec", "from_device", "from_input", "phys_partition",
                                                      "phys_fn", "phys_offset"}));
    ASSERT_TRUE(database.queryTable(
        dvrDBQuery_sql("SELECT name FROM pragma_index_list('Datum') WHERE origin = 'c' ORDER BY name"), table));
    EXPECT_EQ(table["name"].size(), 2u);
    ASSERT_TRUE(database.insertRow(row(1000, 1, 0, 44)));
    std::vector<dvrIndexRow> rows;
    ASSERT_TRUE(database.queryFrames(dvrDBQuery_sql("SELECT * FROM Datum"), rows));
    ASSERT_EQ(rows.size(), 1u);
    dvrIndexRow expected = row(1000, 1, 0, 44);
    // key is assigned by the database, so it is copied from the result before the rest of the row
    // is compared.
    expected.key = rows[0].key;
    EXPECT_EQ(rows[0], expected);
}

TEST(dvrIndexDatabase, DamagedFileIsMovedAsideAndRecordingGoesOn) {
    dvrTemporaryDirectory directory;
    const std::string path = directory.file("index.db");
    ASSERT_TRUE(dvrIndexSchema::prepare(path));
    {
        dvrDB_sqlite database(path);
        // Two thousand rows make the file larger than 20000 bytes, so the garbled range 8192 to
        // 16383 lies inside it.
        for (int i = 0; i < 2000; ++i)
            database.insertRow(row(i, 1, 0, i));
    }
    // Garble pages in the middle of the file, as a torn write would.
    std::string bytes = readFile(path);
    ASSERT_GT(bytes.size(), 20000u);
    for (std::size_t i = 8192; i < 16384; ++i)
        bytes[i] = static_cast<char>(i * 31);
    directory.write("index.db", bytes);
    dvrCapturedLog log;
    EXPECT_NE(dvrIndexSchema::quickCheck(path), "ok");
    // prepare logs "is damaged", sets the old file aside and starts afresh, so none of the 2000
    // rows survive and the next insert is the only row.
    ASSERT_TRUE(dvrIndexSchema::prepare(path));
    EXPECT_TRUE(log.contains("is damaged")) << log.all();
    EXPECT_EQ(dvrIndexSchema::quickCheck(path), "ok");
    dvrDB_sqlite database(path);
    EXPECT_TRUE(database.insertRow(row(1, 1, 0)));
    EXPECT_EQ(readAllRows(path).size(), 1u);

    // A file that is not a database at all is also replaced, and prepare still succeeds.
    directory.write("index.db", "not a database at all, just text that someone wrote here");
    ASSERT_TRUE(dvrIndexSchema::prepare(path));
    EXPECT_EQ(dvrIndexSchema::quickCheck(path), "ok");
}

TEST(dvrIndexDatabase, ValuesNeverBecomeStatementText) {
    dvrTemporaryDirectory directory;
    const std::string path = directory.file("index.db");
    ASSERT_TRUE(dvrIndexSchema::prepare(path));
    dvrDB_sqlite database(path);
    dvrIndexRow hostile = row(5, 1, 0);
    // The quotes and statement text must be stored as ordinary values; reading back one row with
    // partition "'" shows the table survived and the value arrived unchanged.
    hostile.codec = "\"); DROP TABLE Datum; --";
    hostile.partition = "'";
    ASSERT_TRUE(database.insertRow(hostile));
    auto rows = readAllRows(path);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].partition, "'");
}

TEST(dvrIndexDatabase, QueriesBuildTheirStatementsWithBoundValues) {
    std::string text;
    std::vector<dvrDBValue> values;
    dvrDBQuery_recordings all(1000, 1010);
    all.buildSql(text, values);
    EXPECT_EQ(text, "SELECT * FROM Datum WHERE time >= ? AND time < ?");
    EXPECT_EQ(values, (std::vector<dvrDBValue>{std::int64_t{1000}, std::int64_t{1010}}));

    dvrDBQuery_recordings two(1000, 1010);
    // Duplicate cameras collapse: adding (1,2) twice and (1,0) once yields two clauses, sorted as
    // (1,0) then (1,2), so the values are 1000, 1010, 1, 0, 1, 2.
    two.addCamera(1, 2);
    two.addCamera(1, 0);
    two.addCamera(1, 2);
    two.buildSql(text, values);
    EXPECT_EQ(text, "SELECT * FROM Datum WHERE time >= ? AND time < ? AND ( (from_device=? AND from_input=?) OR "
                    "(from_device=? AND from_input=?))");
    EXPECT_EQ(values.size(), 6u);
    EXPECT_EQ(values[3], dvrDBValue(std::int64_t{0})); // ordered by device, then input

    dvrDBQuery_minutes minutes(5, 9);
    minutes.addCamera(2, 1);
    minutes.buildSql(text, values);
    // The minutes query closes its upper bound with <=, while the recordings query uses <.
    EXPECT_EQ(text, "SELECT time as minute FROM Datum WHERE time >= ? AND time <= ? AND ( (from_device=? AND "
                    "from_input=?))");
}

TEST(dvrIndexDatabase, DayQueryCoversTheLocalDayAlsoOnADaylightSavingChange) {
    // TZ is saved and restored around the test, with tzset after each change, so later tests see
    // their usual local time.
    const char* previous = std::getenv("TZ");
    std::string saved = previous ? previous : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    dvrDBQuery_day day(31, 3, 2024); // clocks go forward at 02:00
    // dayEnd is the day's last second: on the spring-forward day that is 23 * 3600 - 1 = 82799
    // seconds after dayStart.
    EXPECT_EQ(day.dayEnd() - day.dayStart(), 23 * 3600 - 1);
    dvrDBQuery_day ordinary(30, 3, 2024);
    EXPECT_EQ(ordinary.dayEnd() - ordinary.dayStart(), 24 * 3600 - 1);
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(dvrIndexDatabase, ResultsOfTheQueryOperations) {
    dvrTemporaryDirectory directory;
    const std::string path = directory.file("index.db");
    ASSERT_TRUE(dvrIndexSchema::prepare(path));
    dvrDB_sqlite database(path);
    // Times 100, 100, 101, 101, 101 are stored on input 0 and time 103 on input 2; later queries
    // rely on these duplicates.
    for (std::int64_t time : {100, 100, 101, 101, 101, 103})
        database.insertRow(row(time, 1, time == 103 ? 2 : 0));
    // execute returns true only when the statement yields rows, so an INSERT gives false even when
    // it succeeds.
    EXPECT_FALSE(database.execute(dvrDBQuery_sql("INSERT INTO Datum (time) VALUES (1)"))); // no rows
    EXPECT_TRUE(database.execute(dvrDBQuery_sql("SELECT time FROM Datum")));
    std::vector<std::uint32_t> times;
    // The duplicates collapse into distinct times, and 103 is included because the minutes range
    // is inclusive.
    ASSERT_TRUE(database.queryTimes(dvrDBQuery_minutes(100, 103), times));
    EXPECT_EQ(times, (std::vector<std::uint32_t>{100, 101, 103}));
    // A second list is whole: its first value is not lost because the last list ended with it.
    std::vector<std::uint32_t> again;
    ASSERT_TRUE(database.queryTimes(dvrDBQuery_minutes(103, 103), again));
    EXPECT_EQ(again, (std::vector<std::uint32_t>{103}));
    std::vector<dvrIndexRow> rows;
    dvrDBQuery_recordings one(100, 104);
    one.addCamera(1, 2);
    ASSERT_TRUE(database.queryFrames(one, rows));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].time, 103);
    // A range with no rows makes queryTimes return false.
    EXPECT_FALSE(database.queryTimes(dvrDBQuery_minutes(200, 300), times));

    dvrCapturedLog log;
    // A failing statement is logged with the "[DB] " prefix and its statement text in parentheses.
    EXPECT_FALSE(database.execute(dvrDBQuery_sql("SELECT nothing FROM Nowhere")));
    EXPECT_TRUE(log.contains("[DB] ")) << log.all();
    EXPECT_TRUE(log.contains("(SELECT nothing FROM Nowhere)")) << log.all();
    database.run("UPDATE Datum SET phys_partition = NULL", {});
    rows.clear();
    ASSERT_TRUE(database.queryFrames(dvrDBQuery_sql("SELECT * FROM Datum LIMIT 1"), rows));
    // A NULL phys_partition is read back as an empty string.
    EXPECT_EQ(rows[0].partition, "");
}

TEST(dvrIndexDatabase, MissingFileLeavesAClosedConnection) {
    dvrTemporaryDirectory directory;
    dvrCapturedLog log;
    // The parent directory "missing" does not exist, so the open fails, the connection stays
    // closed and every later statement returns false.
    dvrDB_sqlite database(directory.file("missing/index.db"));
    EXPECT_FALSE(database.isOpen());
    EXPECT_TRUE(log.contains("[DB] Couldn't open")) << log.all();
    EXPECT_FALSE(database.execute(dvrDBQuery_sql("SELECT 1")));
}

} // namespace
