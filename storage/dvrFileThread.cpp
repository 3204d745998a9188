#include "storage/dvrFileThread.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "cameras/capture/dvrFrameRecord.h"
#include "core/log/dvrLog.h"
#include "core/log/dvrMemory.h"
#include "core/watchdog/dvrOKThread.h"
#include "storage/dvrDeleterThread.h"
#include "storage/dvrDriveRing.h"
#include "storage/dvrFrameQueue.h"
#include "storage/dvrInserterThread.h"
#include "storage/dvrPageWriter.h"
#include "storage/dvrRecordingWatchdog.h"
#include "storage/dvrReleasedPages.h"
#include "storage/dvrStoredRecord.h"

namespace {

bool samePage(const dvrWritePosition& a, const dvrWritePosition& b) { return a.drive == b.drive && a.page == b.page; }

constexpr std::chrono::milliseconds idleWait{100};

// A page file that is there but cannot be written (a directory, an immutable file) is passed
// over; one that is missing is made when it is opened.
bool mayBeWritten(const std::string& path) {
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    return S_ISREG(status.st_mode) && ::access(path.c_str(), W_OK) == 0;
}

} // namespace

dvrFileThread::dvrFileThread(Parts parts) : parts_(parts) {}

dvrFileThread::~dvrFileThread() { stop(); }

void dvrFileThread::start() {
    if (thread_.joinable())
        return;
    buffer_ = static_cast<std::uint8_t*>(mustAlloc("DVR_MAX_COMPRESSED_SIZE", dvrFrameQueue::bufferSize));
    thread_ = std::thread([this] { run(); });
}

void dvrFileThread::stop() { stop(std::chrono::steady_clock::now()); }

void dvrFileThread::stop(std::chrono::steady_clock::time_point deadline) {
    if (!stopping_.load())
        stopDeadline_ = deadline;
    stopping_ = true;
    parts_.queue.wake();
    if (thread_.joinable())
        thread_.join();
    release("DVR_MAX_COMPRESSED_SIZE", buffer_);
    buffer_ = nullptr;
}

bool dvrFileThread::givingUp() const { return stopping_.load() && std::chrono::steady_clock::now() >= stopDeadline_; }

void dvrFileThread::reportAlive() {
    // Once a second is plenty for a time-out of 200 s, and keeps the watchdog's lock off the path
    // of every frame.
    const auto now = std::chrono::steady_clock::now();
    if (watchdog_ && now - lastReport_ >= std::chrono::seconds(1)) {
        watchdog_->reportAlive(dvrOKThread::moduleOf(this));
        lastReport_ = now;
    }
}

bool dvrFileThread::backlogHasRoom() {
    if (parts_.inserter.hasRoom()) {
        // The episode ends once the index has worked the backlog down, not with the first row
        // it takes.
        if (backlogFull_ && parts_.inserter.queued() <= parts_.inserter.maximumQueuedRows() / 2) {
            logMessage("[FS] The index takes rows again; recording goes on.");
            backlogFull_ = false;
        }
        return true;
    }
    // At a stop the frames still queued are stored all the same: their records stay behind the
    // stored write position for the next start to find.
    if (stopping_.load())
        return true;
    if (!backlogFull_)
        logError("[FS] The index backlog is full: no frame is stored until the index takes rows again, and "
                 "frames that do not fit into the recording queue are refused.");
    backlogFull_ = true;
    parts_.inserter.waitForRoom(idleWait);
    return false;
}

void dvrFileThread::run() {
    watchdog_ = dvrOKThread::instance();
    if (watchdog_)
        watchdog_->registerModule(dvrOKThread::moduleOf(this), watchdogTimeOutSeconds, "file system");
    // A page file that holds records already was entered before the restart; only the next one
    // needs releasing. An empty position starts a fresh page file.
    if (parts_.ring.position().offset > 0) {
        pageEntered_ = true;
        if (nearPageEnd())
            releaseAhead();
    }
    dvrFrameRecord record;
    while (true) {
        reportAlive();
        // No frame is stored whose row the index could not take.
        if (!backlogHasRoom())
            continue;
        std::size_t size = 0;
        if (parts_.queue.take(record, buffer_, large_, size)) {
            store(record, size);
            continue;
        }
        if (stopping_)
            break;
        parts_.queue.waitForFrame(idleWait);
        parts_.recordingWatchdog.check();
    }
    parts_.pages.close();
    if (watchdog_)
        watchdog_->unregisterModule(dvrOKThread::moduleOf(this));
}

void dvrFileThread::releaseAhead() {
    dvrWritePosition next;
    const dvrWritePosition& current = parts_.ring.position();
    if (!parts_.ring.following(current, next) || samePage(next, current)) {
        releasedAhead_.reset();
        return;
    }
    if ((releasedAhead_ && samePage(*releasedAhead_, next)) || !mayBeWritten(parts_.ring.pagePathOf(next)))
        return;
    releaseAheadRequest_ = queueRelease(next);
    releasedAhead_ = next;
}

std::uint64_t dvrFileThread::queueRelease(const dvrWritePosition& page) {
    parts_.releasedPages.mark(page.drive, page.page);
    return parts_.deleter.queueRelease(parts_.ring.letterOf(page), page.page);
}

bool dvrFileThread::enterPage() {
    const dvrWritePosition& current = parts_.ring.position();
    std::uint64_t request;
    if (releasedAhead_ && samePage(*releasedAhead_, current))
        request = releaseAheadRequest_;
    else
        request = queueRelease(current);
    releasedAhead_.reset();
    // Nothing is written into a page file while index rows still point into it: the deleter
    // keeps trying, and the frames wait (the queue refuses what does not fit).
    while (!parts_.deleter.waitDone(request, idleWait)) {
        reportAlive();
        if (parts_.deleter.ended() || givingUp())
            return false;
    }
    pageEntered_ = true;
    return true;
}

bool dvrFileThread::nearPageEnd() const {
    // The next page file's rows go while the last eighth of this one fills: long enough ahead for
    // the deleter, late enough that they stay playable almost to the end.
    return parts_.ring.position().offset >= parts_.ring.recordEndLimit() / 8 * 7;
}

void dvrFileThread::noteFailure(const char* what, int error) {
    ++lost_;
    if (!failing_) {
        logError("[FILESYSTEM] Could not %s %s: %s! Frames are lost until it works again.", what,
                 parts_.ring.pagePath().c_str(), std::strerror(error));
        failing_ = true;
    }
    if (++failuresInRow_ < failuresBeforeMovingOn)
        return;
    failuresInRow_ = 0;
    const char from = parts_.ring.letter();
    if (parts_.ring.nextDrive()) {
        logError("[FILESYSTEM] Drive %c cannot be written; recording moves on to drive %c.", from,
                 parts_.ring.letter());
        leavePage();
    }
}

void dvrFileThread::leavePage() {
    pageEntered_ = false;
    pageOpen_ = false;
}

bool dvrFileThread::openPage() {
    dvrDriveRing& ring = parts_.ring;
    const auto now = std::chrono::steady_clock::now();
    // After a whole round without a page file that opens, frames are dropped for a while
    // instead of trying every page file for each of them.
    if (noPageOpensSince_ && now - *noPageOpensSince_ < retryAfterNoPageOpens)
        return false;
    std::uint64_t pages = 0;
    for (const dvrDrive& drive : ring.drives())
        pages += drive.pageFileCount;
    for (std::uint64_t tried = 1;; ++tried) {
        if (parts_.pages.use(ring.pagePath())) {
            pageOpen_ = true;
            if (openFailures_ > 0)
                logMessage("[FILESYSTEM] Recording goes on in %s; %llu page files could not be opened.",
                           ring.pagePath().c_str(), static_cast<unsigned long long>(openFailures_));
            openFailures_ = 0;
            noPageOpensSince_.reset();
            return true;
        }
        if (openFailures_++ == 0)
            logError("[FILESYSTEM] Could not open file %s: %s! Recording moves on to the next page file.",
                     ring.pagePath().c_str(), std::strerror(parts_.pages.lastError()));
        if (tried >= pages || !ring.nextPage())
            break;
        leavePage();
    }
    if (!noPageOpensSince_)
        logError("[FILESYSTEM] No page file can be opened; frames are lost until one can.");
    noPageOpensSince_ = now;
    return false;
}

void dvrFileThread::store(const dvrFrameRecord& taken, std::size_t size) {
    dvrDriveRing& ring = parts_.ring;
    if (!ring.anyUsable()) {
        ++lost_;
        if (!nothingUsableReported_)
            logError("[FILESYSTEM] No recording drive can be used; nothing is recorded.");
        nothingUsableReported_ = true;
        return;
    }
    const std::uint32_t recordLength = static_cast<std::uint32_t>(dvrStoredRecord::prefixSize + size);
    if (recordLength > ring.recordEndLimit()) {
        ++lost_;
        if (!tooLargeReported_)
            logError("[FILESYSTEM] A frame of %zu bytes does not fit into a page file; such frames are lost.", size);
        tooLargeReported_ = true;
        return;
    }
    if (!ring.isUsable(ring.position().drive)) {
        if (!ring.nextDrive())
            return;
        leavePage();
    }
    if (!ring.fits(recordLength)) {
        ring.nextPage();
        leavePage();
    }
    // Opened before it is released: a page file that cannot be opened keeps its rows, and the
    // writer goes on to the next one.
    if (!pageOpen_ && !openPage()) {
        ++lost_;
        return;
    }
    if (!pageEntered_ && !enterPage()) {
        ++lost_;
        if (!unreleasedReported_)
            logError("[FS] Frames are lost at the stop: the index rows of %s could not be removed.",
                     ring.pagePath().c_str());
        unreleasedReported_ = true;
        return;
    }
    dvrFrameRecord record = taken;
    // The data length decides; a header that says otherwise would make the record unreadable.
    record.compressedSize = static_cast<std::uint32_t>(size);
    const auto prefix = dvrStoredRecord::pack(record);
    const std::uint32_t offset = ring.position().offset;
    if (parts_.pages.write(prefix.data(), prefix.size(), dvrFrameQueue::dataOf(buffer_, large_, size), size, offset) !=
        recordLength) {
        // Nothing is indexed and the position stays: the next frame writes over the remains.
        pageOpen_ = false;
        noteFailure("write", parts_.pages.lastError());
        return;
    }
    if (failing_) {
        logMessage("[FILESYSTEM] Recording to %s goes on.", ring.pagePath().c_str());
        failing_ = false;
    }
    failuresInRow_ = 0;
    dvrIndexRow row;
    row.time = record.seconds;
    row.milliseconds = static_cast<std::int32_t>(record.milliseconds % 1000);
    row.bytes = record.compressedSize;
    row.flags = record.keyFrame | dvrStoredRecord::extensionFlag;
    row.codec = record.codeText();
    row.device = static_cast<std::int32_t>(record.boardId);
    row.input = static_cast<std::int32_t>(record.input);
    row.partition = std::string(1, ring.letter());
    row.page = ring.position().page;
    row.offset = offset;
    ring.advance(recordLength);
    // Refused only at a stop with the backlog full (the writer takes no frame otherwise).
    parts_.inserter.queueRow(row, ring.position().offset);
    parts_.recordingWatchdog.noteStored();
    ++stored_;
    if (firstStoredTime_.load(std::memory_order_relaxed) < 0)
        firstStoredTime_.store(row.time, std::memory_order_relaxed);
    newestStoredTime_.store(row.time, std::memory_order_relaxed);
    lastPage_.store(std::uint64_t{ring.position().drive} << 32 | row.page, std::memory_order_relaxed);
    if (!releasedAhead_ && nearPageEnd())
        releaseAhead();
}

bool dvrFileThread::lastPage(std::uint32_t& drive, std::uint32_t& page) const {
    std::uint64_t packed = lastPage_.load(std::memory_order_relaxed);
    if (packed == noPage)
        return false;
    drive = static_cast<std::uint32_t>(packed >> 32);
    page = static_cast<std::uint32_t>(packed & 0xFFFFFFFFu);
    return true;
}
