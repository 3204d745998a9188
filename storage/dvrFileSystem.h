#pragma once

#include <memory>
#include <vector>
#include <mutex>
#include <string>

#include "cameras/capture/dvrFrameSink.h"
#include "storage/dvrDeleterThread.h"
#include "storage/dvrDriveRing.h"
#include "storage/dvrFileThread.h"
#include "storage/dvrFrameQueue.h"
#include "storage/dvrInserterThread.h"
#include "storage/dvrPageWriter.h"
#include "storage/dvrReaderCount.h"
#include "storage/dvrRecordingWatchdog.h"
#include "storage/dvrReleasedPages.h"
#include "storage/dvrStorageClock.h"
#include "storage/dvrStoreLock.h"
#include "storage/scan/dvrIndexScanThread.h"

// The recording store: the drives of "mirdal.drv", the page files on them, the write position
// and the index database, filled by the writer, inserter and deleter threads from the frames
// capture threads hand to addFrame.
class dvrDB_sqlite;
class dvrDriveTable;

class dvrFileSystem : public dvrFrameSink {
public:
    struct Options {
        // Only tests use smaller page files.
        std::uint64_t pageFileSize = dvrDriveRing::pageFileSize;
        dvrInserterThread::Options inserter;
        dvrStorageClock clock = dvrSystemClock();
        // Runs SQLite's quick check on an existing index (a damaged one is moved aside).
        bool checkIndex = true;
        // How long a stop may go on trying to store and index what is queued when the index
        // takes no writes: well inside the service's stop time-out.
        std::chrono::milliseconds stopBudget{15000};
    };

    // Reads the drive description, prepares the drives and the index, restores the write
    // position and starts the threads. Null (passive mode, logged) when the description is
    // missing or unusable.
    static std::unique_ptr<dvrFileSystem> open(const std::string& driveFilePath, const std::string& settingsDirectory,
                                               Options options);
    static std::unique_ptr<dvrFileSystem> open(const std::string& driveFilePath, const std::string& settingsDirectory);

    // The process-wide store, null before create and after destroy (and in passive mode).
    static dvrFileSystem* instance();
    // Opens the store of the settings directory and installs it as the frame sink; false in
    // passive mode.
    static bool create(const std::string& settingsDirectory, bool checkIndex = true);
    // Makes a usable index file (see dvrIndexSchema) in drive d's recording directory, when drive
    // d may be used (see dvrDriveRoot); false, logged, when not.
    static bool prepareIndex(const dvrDriveTable& table, const std::string& settingsDirectory, bool check = true);
    static void destroy();

    // Stores every queued frame, commits every queued row, then ends the threads.
    ~dvrFileSystem() override;

    bool addFrame(const dvrFrameRecord& record, const std::uint8_t* data, std::size_t size) override;
    // Playback counts itself in around its index queries.
    void beginRead();
    void endRead();

    const std::string& indexPath() const { return indexPath_; }
    const std::vector<dvrDrive>& drives() const { return ring_.drives(); }
    // The position restored at start (the writer owns it afterwards).
    dvrWritePosition startPosition() const { return startPosition_; }
    std::uint64_t storedFrames() const { return writer_->storedFrames(); }
    std::uint64_t lostFrames() const { return writer_->lostFrames(); }
    std::size_t queuedFrames() const { return queue_.count(); }
    std::size_t queueCapacity() const { return dvrFrameQueue::capacity; }

    // Figures for the status display, kept as they change: none of them waits for a disk or the
    // index database. Rows in the index, and the times (seconds since 1970 UTC) of the oldest
    // and the newest recording, false when there is none.
    std::uint64_t indexRows() const;
    bool oldestRecording(std::int64_t& seconds) const;
    bool newestRecording(std::int64_t& seconds) const;
    // The page file the newest frame went to (before any, the one the writer starts in).
    std::string currentPageFile() const;
    // Whether records the index lacked at start are still being indexed in the background.
    bool indexingPageFiles() const { return scanner_ && !scanner_->finished(); }
    // Frames the queue refused because it was full (the capture side drops them).
    std::uint64_t refusedFrames() const { return queue_.refusedFrames(); }
    // Index transactions that failed and are tried again.
    std::uint64_t failedIndexCommits() const { return inserter_->failedCommits(); }
    // Index rows waiting for the inserter.
    std::size_t queuedRows() const { return inserter_->queued(); }

private:
    dvrFileSystem(std::vector<dvrDrive> drives, std::string indexPath, Options options);
    void checkDrives();
    void restorePosition();
    // Decides which records need rows and marks the index until they have them.
    void planIndexing(dvrDB_sqlite& database, bool wholeStore, const std::vector<dvrPageRange>& unindexed);
    void start();

    Options options_;
    std::string indexPath_;
    std::unique_ptr<dvrStoreLock> storeLock_;
    dvrDriveRing ring_;
    dvrWritePosition startPosition_;
    // The index as it was at the start, after the rows behind the write position went.
    std::uint64_t initialRows_ = 0;
    std::int64_t initialOldest_ = -1;
    std::int64_t initialNewest_ = -1;
    dvrFrameQueue queue_;
    dvrReaderCount readers_;
    std::mutex storageStatementLock_;
    dvrPageWriter pages_;
    dvrRecordingWatchdog recordingWatchdog_;
    std::unique_ptr<dvrDeleterThread> deleter_;
    std::unique_ptr<dvrInserterThread> inserter_;
    std::unique_ptr<dvrFileThread> writer_;
    dvrReleasedPages releasedPages_;
    std::vector<dvrPageRange> toIndex_;
    std::unique_ptr<dvrIndexScanThread> scanner_;
};
