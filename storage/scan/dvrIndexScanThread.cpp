#include "storage/scan/dvrIndexScanThread.h"

#include <chrono>

#include "core/log/dvrLog.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrReaderCount.h"
#include "storage/dvrReleasedPages.h"
#include "storage/scan/dvrRecordIndexer.h"

dvrIndexScanThread::dvrIndexScanThread(std::string indexPath, dvrDriveRing ring, std::vector<dvrPageRange> stretches,
                                       Parts parts)
    : indexPath_(std::move(indexPath)), ring_(std::move(ring)), stretches_(std::move(stretches)), parts_(parts) {}

dvrIndexScanThread::~dvrIndexScanThread() { stop(); }

void dvrIndexScanThread::start() {
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

void dvrIndexScanThread::stop() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
}

void dvrIndexScanThread::run() {
    const auto started = std::chrono::steady_clock::now();
    dvrDB_sqlite database(indexPath_);
    const dvrReleasedPages& released = parts_.releasedPages;
    dvrRecordIndexer indexer(database, ring_, &parts_.storageStatementLock, [&](const dvrPageRange& range) {
        return !released.contains(range.drive, range.page);
    });
    logMessage("[FS] Indexing the records of %zu page files that the index lacks, newest first, while recording "
               "goes on.",
               stretches_.size());
    std::size_t done = 0;
    for (const dvrPageRange& stretch : stretches_) {
        parts_.readers.waitForNone([this] { return stopping_.load(); });
        if (stopping_ || !indexer.index(stretch, &stopping_))
            break;
        indexed_ = indexer.totals().records;
        ++done;
    }
    if (done < stretches_.size()) {
        logWarning("[FS] Indexing the page files ended with %zu of %zu page files left; it starts again at the next "
                   "start.",
                   stretches_.size() - done, stretches_.size());
        return;
    }
    {
        std::lock_guard<std::mutex> guard(parts_.storageStatementLock);
        database.run("DELETE FROM Pointer WHERE type = ?", {std::string(markType)});
    }
    finished_ = true;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count();
    logMessage("[FS] %llu records of the page files were indexed in %lld seconds; the index is complete again.",
               static_cast<unsigned long long>(indexer.totals().records), static_cast<long long>(seconds));
}
