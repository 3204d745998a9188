// Recording storage: frames through addFrame -> writer -> page file against a plain sequential
// write of the same bytes with the same sync; index rows through the inserter against a minimal
// prepared-statement loop; pruning one page file's rows out of ten million; peak memory.
// Files go to $MIRDAL_BENCH_DIR (default: the working directory), so both sides use one disk.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/log/dvrLog.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDeleterThread.h"
#include "storage/dvrFileSystem.h"
#include "storage/dvrIndexSchema.h"
#include "storage/dvrInserterThread.h"
#include "storage/dvrReaderCount.h"
#include "storage/dvrStoredRecord.h"

namespace {

// Builds $MIRDAL_BENCH_DIR/storage-bench, or ./storage-bench when the variable is unset, and
// creates it. The result of mkdir is not checked, so a directory left by an earlier run is simply
// reused.
std::string benchDirectory() {
    const char* base = std::getenv("MIRDAL_BENCH_DIR");
    std::string directory = std::string(base ? base : ".") + "/storage-bench";
    ::mkdir(directory.c_str(), 0755);
    return directory;
}

// Deletes a directory through the shell with the path in single quotes. Any non-zero exit status
// aborts the whole process, so no benchmark ever starts over leftover files.
void removeTree(const std::string& path) {
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::abort();
}

// An SQLite database is up to four files: the main file and its WAL, shared-memory and
// rollback-journal companions. Removing all four gives the next run an empty index, and unlinking
// a file that does not exist is harmless.
void removeDatabase(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((path + suffix).c_str());
}

// VmHWM is the high-water mark of the process's resident memory, so it covers every benchmark run
// earlier in the same process. atol skips the spaces and stops at " kB", so "VmHWM:   123456 kB"
// yields 123456. The result is 0 when the line is absent.
long peakResidentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// Numbers frames as 16 inputs at 25 frames a second, 400 frames per second in all. For example, n
// = 1000 gives seconds 1700000002, milliseconds (1000 % 25) * 40 = 0 and input 1000 % 16 = 8.
dvrFrameRecord frameRecord(std::size_t size, std::uint32_t n) {
    dvrFrameRecord record;
    record.compressedSize = static_cast<std::uint32_t>(size);
    record.width = 704;
    record.height = 576;
    record.code = dvrFrameRecord::codeOf("MPG4");
    record.seconds = 1700000000 + n / 400;
    record.milliseconds = (n % 25) * 40;
    record.boardId = 1;
    record.input = n % 16;
    return record;
}

// Index commits (and so page syncs) come every ten seconds in the recorder; a benchmark run is
// shorter, so both sides sync every second to keep the commits inside the measured time.
constexpr std::chrono::milliseconds syncInterval{1000};

// Aims for about 200 MiB of records per run, counting size + 252 bytes per frame. Sizes 2048,
// 20480 and 204800 give 91180, 10115 and 1022 frames. The floor of 200 applies only to frames
// above roughly 1 MiB.
std::size_t framesFor(std::size_t size) { return std::max<std::size_t>(200, (200u << 20) / (size + 252)); }

// Installs itself as the log target on construction and swallows every message, so the timings
// include no log output. Each benchmark declares it first, so it is destroyed last and stays the
// target until the store is gone.
class QuietLog : public dvrLogTarget {
public:
    QuietLog() { dvrLog::setTarget(this); }
    ~QuietLog() override { dvrLog::setTarget(nullptr); }
    void write(dvrLogSeverity, const std::string&) override {}
};

// Only the frame loop and the store's destruction are timed. Creating the directory, the drive
// file and opening the store happen while timing is paused.
void BM_StoreFrames(benchmark::State& state) {
    QuietLog quiet;
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::size_t frames = framesFor(size);
    std::vector<std::uint8_t> data(size, 0x5a);
    std::uint64_t refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string directory = benchDirectory() + "/store";
        removeTree(directory);
        ::mkdir(directory.c_str(), 0755);
        { std::ofstream(directory + "/mirdal.drv") << "D\n4\n"; }
        dvrFileSystem::Options options;
        // Uses the same one-second interval that BM_PlainSequentialWrite uses between syncs.
        options.inserter.batchInterval = syncInterval;
        auto store = dvrFileSystem::open(directory + "/mirdal.drv", directory, options);
        state.ResumeTiming();
        for (std::size_t n = 0; n < frames; ++n)
            while (!store->addFrame(frameRecord(size, static_cast<std::uint32_t>(n)), data.data(), size)) {
                // A capture thread waits a little when the queue is full; spinning here would
                // only take the processor from the writer.
                ++refused;
                // The same frame is offered again until the store accepts it, so every run stores
                // exactly `frames` records.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        // The destructor runs inside the timed region, so draining the queue and the final commit
        // are measured.
        store.reset(); // every frame on the disk, every row committed
        state.PauseTiming();
        removeTree(directory);
        state.ResumeTiming();
    }
    // Bytes count size + 252 per frame, the same record length the plain write uses, so the two
    // throughputs compare directly.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames * (size + 252)));
    // queue_full is the total over all iterations, not an average per iteration.
    state.counters["queue_full"] = static_cast<double>(refused);
    state.counters["peak_rss_MB"] = static_cast<double>(peakResidentKilobytes()) / 1024.0;
}

// The physical limit: the same records written back to back into one file, synced as often as
// the store syncs (before each index commit) and at the end.
void BM_PlainSequentialWrite(benchmark::State& state) {
    // Writes records of size + 252 bytes, the same count of them that BM_StoreFrames stores.
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    const std::size_t frames = framesFor(size);
    std::vector<std::uint8_t> record(size + 252, 0x5a);
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = benchDirectory() + "/plain.tt";
        ::unlink(path.c_str());
        state.ResumeTiming();
        int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        off_t offset = 0;
        auto nextSync = std::chrono::steady_clock::now() + syncInterval;
        for (std::size_t n = 0; n < frames; ++n) {
            // pwrite at an explicit offset keeps the records contiguous with no seeks of their
            // own.
            if (::pwrite(file, record.data(), record.size(), offset) != static_cast<ssize_t>(record.size()))
                state.SkipWithError("write failed");
            offset += static_cast<off_t>(record.size());
            // The deadline is checked only after a write, so a sync happens at the first write
            // past it. The next deadline is counted from when that sync finishes.
            if (std::chrono::steady_clock::now() >= nextSync) {
                ::fdatasync(file);
                nextSync = std::chrono::steady_clock::now() + syncInterval;
            }
        }
        ::fdatasync(file);
        ::close(file);
        // Removing the file happens outside the measurement; the final fdatasync and close stay
        // inside it.
        state.PauseTiming();
        ::unlink(path.c_str());
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frames * record.size()));
}

// 16 cameras at 25 frames per second with 20 KB frames, each on its own thread as capture
// threads are: how often the queue refused a frame.
void BM_SixteenCamerasAt25(benchmark::State& state) {
    // Nothing is paused, so opening and destroying the store are part of the single eight-second
    // iteration. The result that matters is the counters.
    QuietLog quiet;
    constexpr std::size_t size = 20 * 1024;
    std::uint64_t refused = 0;
    std::uint64_t offered = 0;
    for (auto _ : state) {
        const std::string directory = benchDirectory() + "/cameras";
        removeTree(directory);
        ::mkdir(directory.c_str(), 0755);
        { std::ofstream(directory + "/mirdal.drv") << "D\n4\n"; }
        auto store = dvrFileSystem::open(directory + "/mirdal.drv", directory);
        std::atomic<std::uint64_t> refusals{0};
        std::vector<std::thread> cameras;
        for (int camera = 0; camera < 16; ++camera)
            cameras.emplace_back([&, camera] {
                std::vector<std::uint8_t> data(size, static_cast<std::uint8_t>(camera));
                // Deadlines advance by 40 ms from the start time rather than from the last
                // wake-up, so a slow addFrame does not drift the schedule. A thread that falls
                // behind gets its next frames back to back.
                auto next = std::chrono::steady_clock::now();
                for (std::uint32_t n = 0; n < 25 * 8; ++n) { // eight seconds
                    dvrFrameRecord record = frameRecord(size, n);
                    record.input = static_cast<std::uint32_t>(camera);
                    // A refused frame is dropped, not offered again, so refusals mean lost frames.
                    if (!store->addFrame(record, data.data(), size))
                        ++refusals;
                    next += std::chrono::milliseconds(40);
                    std::this_thread::sleep_until(next);
                }
            });
        for (std::thread& camera : cameras)
            camera.join();
        store.reset();
        removeTree(directory);
        // refusals is atomic because all 16 threads increment it; it is read only after every
        // thread has joined.
        refused += refusals;
        // 16 cameras × 25 frames per second × 8 seconds = 3200 frames offered per iteration.
        offered += 16 * 25 * 8;
    }
    state.counters["offered"] = static_cast<double>(offered);
    state.counters["queue_full"] = static_cast<double>(refused);
}

// Places 25,000 records of 20,252 bytes back to back in each page. For example, n = 30000 gives
// page 1 and offset 5000 * 20252 = 101,260,000.
dvrIndexRow sampleRow(std::int64_t n) {
    dvrIndexRow row;
    row.time = 1700000000 + n / 400;
    row.milliseconds = static_cast<std::int32_t>((n % 25) * 40);
    row.bytes = 20000;
    row.flags = 0x8001;
    row.codec = "MPG4";
    row.device = 1;
    row.input = static_cast<std::int32_t>(n % 16);
    row.partition = "D";
    row.page = n / 25000;
    row.offset = (n % 25000) * 20252;
    return row;
}

constexpr std::int64_t rowsPerRun = 100000;

// Setup is untimed: a fresh database, the schema, and a started inserter thread. Timing covers
// queueing the rows and stop(), so whatever the thread still does before stop() returns is
// measured.
void BM_InserterRows(benchmark::State& state) {
    QuietLog quiet;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = benchDirectory() + "/inserter.db";
        removeDatabase(path);
        dvrIndexSchema::prepare(path);
        dvrReaderCount readers;
        std::mutex statementLock;
        dvrInserterThread inserter(path, readers, statementLock, [] { return true; },
                                   {std::chrono::hours(1), static_cast<std::size_t>(rowsPerRun) * 4});
        inserter.start();
        state.ResumeTiming();
        for (std::int64_t n = 0; n < rowsPerRun; ++n)
            inserter.queueRow(sampleRow(n), static_cast<std::uint32_t>((n % 25000 + 1) * 20252));
        inserter.stop();
        state.PauseTiming();
        removeDatabase(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowsPerRun);
}

// The yardstick: one prepared statement, one transaction, the same rows.
void BM_MinimalInsertLoop(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string path = benchDirectory() + "/minimal.db";
        removeDatabase(path);
        dvrIndexSchema::prepare(path);
        state.ResumeTiming();
        sqlite3* database = nullptr;
        sqlite3_open(path.c_str(), &database);
        sqlite3_exec(database, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database, dvrDB_sqlite::insertRowText, -1, &insert, nullptr);
        sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
        for (std::int64_t n = 0; n < rowsPerRun; ++n) {
            dvrIndexRow row = sampleRow(n);
            sqlite3_bind_int64(insert, 1, row.time);
            sqlite3_bind_int64(insert, 2, row.milliseconds);
            sqlite3_bind_int64(insert, 3, row.bytes);
            sqlite3_bind_int64(insert, 4, row.flags);
            sqlite3_bind_int64(insert, 5, 0);
            // SQLITE_STATIC makes SQLite use the string in place without copying it. Each pass
            // binds again before stepping, and the lengths 4 and 1 match the "MPG4" and "D" the
            // rows carry.
            sqlite3_bind_text(insert, 6, row.codec.c_str(), 4, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 7, row.device);
            sqlite3_bind_int64(insert, 8, row.input);
            sqlite3_bind_text(insert, 9, row.partition.c_str(), 1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 10, row.page);
            sqlite3_bind_int64(insert, 11, row.offset);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        // All 100,000 rows are in a single transaction, so with synchronous=FULL the durable
        // commit happens once.
        sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_finalize(insert);
        sqlite3_close(database);
        state.PauseTiming();
        removeDatabase(path);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * rowsPerRun);
}

// Ten million rows, 25,000 per page file: each iteration prunes the next page file, as the
// deleter does when the writer reaches it.
void BM_PrunePageOfTenMillion(benchmark::State& state) {
    // Filling the table happens before the state loop and is never timed.
    QuietLog quiet;
    constexpr std::int64_t totalRows = 10000000;
    const std::string path = benchDirectory() + "/prune.db";
    removeDatabase(path);
    dvrIndexSchema::prepare(path);
    {
        sqlite3* database = nullptr;
        sqlite3_open(path.c_str(), &database);
        // sqlite3_exec runs the two statements in order. Turning syncs off and using one
        // transaction keeps the ten-million-row fill short.
        sqlite3_exec(database, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(database, dvrDB_sqlite::insertRowText, -1, &insert, nullptr);
        for (std::int64_t n = 0; n < totalRows; ++n) {
            dvrIndexRow row = sampleRow(n);
            sqlite3_bind_int64(insert, 1, row.time);
            sqlite3_bind_int64(insert, 2, row.milliseconds);
            sqlite3_bind_int64(insert, 3, row.bytes);
            sqlite3_bind_int64(insert, 4, row.flags);
            sqlite3_bind_int64(insert, 5, 0);
            sqlite3_bind_text(insert, 6, "MPG4", 4, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 7, row.device);
            sqlite3_bind_int64(insert, 8, row.input);
            sqlite3_bind_text(insert, 9, "D", 1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 10, row.page);
            sqlite3_bind_int64(insert, 11, row.offset);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // The TRUNCATE checkpoint copies the WAL into the main file and empties it, so pruning
        // starts from a compact database.
        sqlite3_exec(database, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(database);
    }
    dvrDB_sqlite database(path);
    std::mutex statementLock;
    std::uint32_t page = 0;
    // The newest row is at 1700000000 + 25000 seconds; now is ten days after that.
    const std::int64_t now = 1700000000 + totalRows / 400 + 10 * 86400;
    for (auto _ : state) {
        // page++ makes iteration k prune page k, so five iterations prune pages 0 to 4.
        dvrDeleterThread::release(database, statementLock, 'D', page++, now);
        // Keep ten million rows: the pruned page comes back at the end, as new recordings would.
        state.PauseTiming();
        database.run("BEGIN", {});
        for (std::int64_t n = 0; n < 25000; ++n) {
            // page has already advanced, so page - 1 is the page just pruned. After page 0, for
            // example, n runs from 10,000,000 to 10,024,999, which sampleRow places on page 400
            // with later times. The total stays at ten million rows.
            dvrIndexRow row = sampleRow(totalRows + (page - 1) * 25000 + n);
            database.insertRow(row);
        }
        database.run("COMMIT", {});
        state.ResumeTiming();
    }
    // A fixed figure: each prune covers one page, which sampleRow fills with 25,000 rows.
    state.counters["rows_pruned_per_page"] = 25000;
}

} // namespace

// Real time is used because the work happens on the store's own threads. A fixed iteration count
// runs each record size exactly three times.
BENCHMARK(BM_StoreFrames)->UseRealTime()->Arg(2 * 1024)->Arg(20 * 1024)->Arg(200 * 1024)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSequentialWrite)->UseRealTime()->Arg(2 * 1024)->Arg(20 * 1024)->Arg(200 * 1024)->Unit(benchmark::kMillisecond)->Iterations(3);
// One iteration is a full eight-second capture; its counters are the result.
BENCHMARK(BM_SixteenCamerasAt25)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_InserterRows)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MinimalInsertLoop)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PrunePageOfTenMillion)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
