#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/dvrDriveRing.h"
#include "storage/scan/dvrPageRange.h"

class dvrReaderCount;
class dvrReleasedPages;

// Gives rows to the records of the page files that the index lacks, stretch by stretch, newest
// first, while recording goes on. It stays away from page files the writer has released, yields
// to playback readers, and takes the storage statement lock only around each stretch's
// transaction; while another program holds the index it waits outside that lock, trying again
// with growing pauses, so recording and playback go on. While it works the index carries a mark ("index_scan" in Pointer), so a stop
// before the end makes the next start index the whole store again.
class dvrIndexScanThread {
public:
    static constexpr const char* markType = "index_scan";

    struct Parts {
        dvrReaderCount& readers;
        std::mutex& storageStatementLock;
        const dvrReleasedPages& releasedPages;
    };

    dvrIndexScanThread(std::string indexPath, dvrDriveRing ring, std::vector<dvrPageRange> stretches, Parts parts);
    ~dvrIndexScanThread();
    dvrIndexScanThread(const dvrIndexScanThread&) = delete;
    dvrIndexScanThread& operator=(const dvrIndexScanThread&) = delete;

    void start();
    // Ends the work after the stretch at hand (or within it) and waits for the thread.
    void stop();
    bool finished() const { return finished_.load(); }
    std::uint64_t indexedRecords() const { return indexed_.load(); }

private:
    void run();
    // Waits for the pause or the stop, whichever comes first; false on the stop.
    bool pause(std::chrono::milliseconds length);

    std::string indexPath_;
    dvrDriveRing ring_;
    std::vector<dvrPageRange> stretches_;
    Parts parts_;
    std::atomic<bool> stopping_{false};
    std::mutex pauseLock_;
    std::condition_variable pauseEnds_;
    std::atomic<bool> finished_{false};
    std::atomic<std::uint64_t> indexed_{0};
    std::thread thread_;
};
