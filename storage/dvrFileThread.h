#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "storage/dvrWritePosition.h"

class dvrDeleterThread;
class dvrDriveRing;
class dvrFrameQueue;
class dvrInserterThread;
class dvrOKThread;
class dvrPageWriter;
class dvrRecordingWatchdog;
class dvrReleasedPages;

// The writer: takes frames from the queue, appends each as a record to the current page file,
// queues its index row, moves to the next page file when a record does not fit, and runs the
// recording watchdog while the queue is empty. At stop it stores every frame still queued.
class dvrFileThread {
public:
    // Failed opens or writes in a row after which the writer tries the next drive.
    static constexpr int failuresBeforeMovingOn = 3;
    static constexpr int watchdogTimeOutSeconds = 200;
    // After no page file at all could be opened, the next round of tries waits this long.
    static constexpr std::chrono::seconds retryAfterNoPageOpens{5};

    struct Parts {
        dvrFrameQueue& queue;
        dvrDriveRing& ring;
        dvrPageWriter& pages;
        dvrInserterThread& inserter;
        dvrDeleterThread& deleter;
        dvrRecordingWatchdog& recordingWatchdog;
        // Told of every page file before its release is asked for.
        dvrReleasedPages& releasedPages;
    };

    explicit dvrFileThread(Parts parts);
    ~dvrFileThread();
    dvrFileThread(const dvrFileThread&) = delete;
    dvrFileThread& operator=(const dvrFileThread&) = delete;

    void start();
    // Stores what is queued, then ends the thread; what waits for the index (a page file whose
    // rows are not released) is given up when the deadline has passed.
    void stop(std::chrono::steady_clock::time_point deadline);
    void stop();

    std::uint64_t storedFrames() const { return stored_.load(); }
    std::uint64_t lostFrames() const { return lost_.load(); }
    // The capture times (seconds since 1970 UTC) of the first and the newest frame stored since
    // the start; -1 before the first.
    std::int64_t firstStoredTime() const { return firstStoredTime_.load(std::memory_order_relaxed); }
    std::int64_t newestStoredTime() const { return newestStoredTime_.load(std::memory_order_relaxed); }
    // Drive and page file of the newest stored frame, or false before the first.
    bool lastPage(std::uint32_t& drive, std::uint32_t& page) const;

private:
    void run();
    void store(const struct dvrFrameRecord& record, std::size_t size);
    // Makes the page of the ring's position writable: its old index rows are gone (committed)
    // before anything is written into it. The next page file is released ahead, near the end
    // of this one, so the writer seldom waits. False when the rows could not be removed before
    // the stop.
    bool enterPage();
    void releaseAhead();
    std::uint64_t queueRelease(const dvrWritePosition& page);
    bool nearPageEnd() const;
    void noteFailure(const char* what, int error);
    void reportAlive();
    // Whether the index can take the row of one more frame; waits a little (and logs once per
    // episode) when it cannot.
    bool backlogHasRoom();
    bool givingUp() const;
    // Opens the page file of the position, or the first one after it that opens; false (frame
    // lost) when none does.
    bool openPage();
    // The position went to another page file: it must be opened and released before writing.
    void leavePage();

    Parts parts_;
    std::uint8_t* buffer_ = nullptr;
    std::vector<std::uint8_t> large_; // the frame taken last when it was a large one
    std::atomic<bool> stopping_{false};
    // Set before stopping_.
    std::chrono::steady_clock::time_point stopDeadline_;
    std::thread thread_;
    std::atomic<std::uint64_t> stored_{0};
    std::atomic<std::uint64_t> lost_{0};
    // Written by the writer thread only, read by whoever shows the store's state.
    std::atomic<std::int64_t> firstStoredTime_{-1};
    std::atomic<std::int64_t> newestStoredTime_{-1};
    std::atomic<std::uint64_t> lastPage_{noPage};
    static constexpr std::uint64_t noPage = ~std::uint64_t{0};

    // Touched by the writer thread only.
    std::optional<dvrWritePosition> releasedAhead_;
    std::uint64_t releaseAheadRequest_ = 0;
    bool pageEntered_ = false;
    // The page file of the position is open in the page writer.
    bool pageOpen_ = false;
    int failuresInRow_ = 0;
    bool failing_ = false;
    bool nothingUsableReported_ = false;
    bool backlogFull_ = false;
    bool unreleasedReported_ = false;
    bool tooLargeReported_ = false;
    dvrOKThread* watchdog_ = nullptr;
    std::chrono::steady_clock::time_point lastReport_;
    // Page files that could not be opened in this episode.
    std::uint64_t openFailures_ = 0;
    std::optional<std::chrono::steady_clock::time_point> noPageOpensSince_;
};
