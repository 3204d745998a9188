/*
 * Builds the recording store and runs it. open checks the drive description, raises the page size
 * to its minimum, prepares drive d and the index, marks the drives usable, takes a shared store
 * lock, restores the write position from the index and starts the threads; every failure returns
 * null. Frames from capture reach the queue through addFrame. The writer thread stores them in
 * page files, the inserter commits their index rows, the deleter removes rows, and a scanner
 * indexes records the index lacked at start. The status figures add counts taken once at start to
 * counters the threads keep. create and destroy manage the single process-wide instance, which is
 * also the installed frame sink.
 */
#include "storage/dvrFileSystem.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <sqlite3.h>
#include <sys/stat.h>

#include "core/log/dvrLog.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrDriveRoot.h"
#include "storage/dvrDriveTable.h"
#include "storage/dvrIndexSchema.h"
#include "storage/dvrStoredRecord.h"
#include "storage/scan/dvrPositionRestore.h"
#include "storage/scan/dvrRecordIndexer.h"

namespace {

// Atomic, so instance() can be read from any thread without a lock; owned() holds the object that
// keeps it alive.
std::atomic<dvrFileSystem*> theFileSystem{nullptr};
std::unique_ptr<dvrFileSystem>& owned() {
    static std::unique_ptr<dvrFileSystem> fileSystem;
    return fileSystem;
}

// "/a/b/index.db" gives "/a/b", "index.db" gives ".", and "/index.db" gives an empty string.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

dvrFileSystem::dvrFileSystem(std::vector<dvrDrive> drives, std::string indexPath, Options options)
    : options_(std::move(options)), indexPath_(std::move(indexPath)), ring_(std::move(drives), options_.pageFileSize),
      recordingWatchdog_(options_.clock) {}

std::unique_ptr<dvrFileSystem> dvrFileSystem::open(const std::string& driveFilePath,
                                                   const std::string& settingsDirectory) {
    return open(driveFilePath, settingsDirectory, Options{});
}

std::unique_ptr<dvrFileSystem> dvrFileSystem::open(const std::string& driveFilePath,
                                                   const std::string& settingsDirectory, Options options) {
    struct stat status{};
    // A missing description means passive mode and is not an error; a description that exists but
    // cannot be used is logged as an error.
    if (::stat(driveFilePath.c_str(), &status) != 0) {
        logMessage("No filesystem found, working in passive mode.");
        return nullptr;
    }
    dvrDriveTable table;
    if (!table.load(driveFilePath, settingsDirectory)) {
        logError("[FILESYSTEM] %s cannot be used; nothing will be recorded.", driveFilePath.c_str());
        return nullptr;
    }
    // A record must always fit into an empty page file.
    const std::uint64_t smallest = dvrDriveRing::pageReserve + dvrStoredRecord::prefixSize + dvrFrameQueue::bufferSize;
    // Too small a size is raised to the minimum without a log message.
    if (options.pageFileSize < smallest)
        options.pageFileSize = smallest;
    std::string indexPath = table.indexDatabasePath(settingsDirectory);
    std::unique_ptr<dvrFileSystem> fileSystem(new dvrFileSystem(table.drives(), indexPath, std::move(options)));
    // Drive d holds the index: without it nothing recorded could be found again.
    if (!prepareIndex(table, settingsDirectory, fileSystem->options_.checkIndex)) {
        logError("[DB] The index %s cannot be made; nothing is recorded.", indexPath.c_str());
        return nullptr;
    }
    // This runs after the index is prepared; drives with no page files are not prepared and keep
    // whatever usability the ring gave them.
    fileSystem->checkDrives();
    // A queue that is not ready ends the start here with null, and nothing is logged at this
    // point.
    if (!fileSystem->queue_.ready())
        return nullptr;
    // The lock is held for the store's lifetime and is taken before restorePosition reads and
    // writes the index.
    fileSystem->storeLock_ = std::make_unique<dvrStoreLock>(directoryOf(indexPath), dvrStoreLock::Kind::shared);
    if (!fileSystem->storeLock_->isHeld()) {
        logError("[FS] The index in %s is being rebuilt (mirdal-storage rebuild); nothing is recorded.",
                 directoryOf(indexPath).c_str());
        return nullptr;
    }
    // The position is restored before start, because the writer and scanner are built from the
    // ring as it stands then.
    fileSystem->restorePosition();
    fileSystem->start();
    return fileSystem;
}

void dvrFileSystem::checkDrives() {
    const auto& drives = ring_.drives();
    for (std::uint32_t i = 0; i < drives.size(); ++i)
        if (drives[i].pageFileCount > 0)
            ring_.setUsable(i, dvrDriveRoot::prepare(drives[i]));
}

void dvrFileSystem::restorePosition() {
    dvrDB_sqlite database(indexPath_);
    const dvrPositionRestore::Decision decision = dvrPositionRestore::decide(database, ring_);
    ring_.setPosition(decision.position);
    const dvrWritePosition position = ring_.position();
    const std::string letter(1, ring_.letter());
    const std::vector<dvrDBValue> pointer{letter, std::int64_t{position.page}, std::int64_t{position.offset}};
    // UPDATE comes first; when it fails or matches no row, the pointer row is inserted with id 0.
    if (decision.rewritePointer &&
        (!database.run("UPDATE Pointer SET phys_partition = ?, phys_fn = ?, phys_offset = ? WHERE type LIKE "
                       "'record_store'",
                       pointer) ||
         database.changes() == 0))
        database.run("INSERT INTO Pointer (id, type, phys_partition, phys_fn, phys_offset) VALUES (0, 'record_store', "
                     "?, ?, ?)",
                     pointer);
    // Rows behind the write position would point at records the writer is about to replace.
    const std::vector<dvrDBValue> beyond{
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])))),
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter[0])))),
        std::int64_t{position.page}, std::int64_t{position.offset}};
    // Worked case: at drive 'e', page 12, offset 4096, this deletes the rows whose partition is
    // 'E' or 'e', whose page is 12 and whose offset is 4096 or more.
    database.run("DELETE FROM Datum WHERE phys_partition IN (?, ?) AND phys_fn = ? AND phys_offset >= ?", beyond);
    if (database.changes() > 0)
        logMessage("[FS] %d index rows behind the write position were dropped.", database.changes());
    // startPosition_ keeps the position after the rows are trimmed; the writer owns the live
    // position from then on.
    startPosition_ = position;
    // Counted once here; from now on the threads count what they add and take away.
    database.run("SELECT COUNT(*), MIN(time), MAX(time) FROM Datum", {}, [&](sqlite3_stmt* statement) {
        initialRows_ = static_cast<std::uint64_t>(sqlite3_column_int64(statement, 0));
        if (sqlite3_column_type(statement, 1) != SQLITE_NULL) {
            initialOldest_ = sqlite3_column_int64(statement, 1);
            initialNewest_ = sqlite3_column_int64(statement, 2);
        }
    });
    planIndexing(database, decision.indexWholeStore, decision.unindexed);
}

void dvrFileSystem::planIndexing(dvrDB_sqlite& database, bool wholeStore, const std::vector<dvrPageRange>& unindexed) {
    const std::vector<dvrDBValue> mark{std::string(dvrIndexScanThread::markType)};
    bool unfinished = false;
    // Any existing row with the mark type means an earlier indexing run never finished.
    database.run("SELECT 1 FROM Pointer WHERE type = ?", mark, [&](sqlite3_stmt*) { unfinished = true; });
    if (unfinished)
        logMessage("[FS] Indexing the page files did not finish last time; it starts again.");
    // The whole store is indexed when the decision asks for it or a run was left unfinished;
    // otherwise only the ranges found unindexed.
    toIndex_ = wholeStore || unfinished ? dvrRecordIndexer::wholeStore(ring_, startPosition_) : unindexed;
    // The mark goes in only when there is work and none exists yet, so a second row with id 1 is
    // never inserted.
    if (!toIndex_.empty() && !unfinished)
        database.run("INSERT INTO Pointer (id, type, phys_partition, phys_fn, phys_offset) VALUES (1, ?, '', 0, 0)",
                     mark);
}

void dvrFileSystem::start() {
    // The inserter gets a call that syncs the page writer, and the deleter gets a call that
    // flushes the inserter with a give-up test, so both are built before the writer that uses
    // them.
    inserter_ = std::make_unique<dvrInserterThread>(indexPath_, readers_, storageStatementLock_,
                                                    [this] { return pages_.sync(); }, options_.inserter);
    deleter_ = std::make_unique<dvrDeleterThread>(
        indexPath_, readers_, storageStatementLock_, options_.clock,
        [inserter = inserter_.get()](const std::function<bool()>& giveUp) { return inserter->flush(giveUp); });
    writer_ = std::make_unique<dvrFileThread>(
        dvrFileThread::Parts{queue_, ring_, pages_, *inserter_, *deleter_, recordingWatchdog_, releasedPages_});
    // The scanner takes its copy of the drive ring before the writer moves on.
    if (!toIndex_.empty())
        scanner_ = std::make_unique<dvrIndexScanThread>(
            indexPath_, ring_, toIndex_,
            dvrIndexScanThread::Parts{readers_, storageStatementLock_, releasedPages_});
    // Threads start in this order: deleter, inserter, writer, then scanner.
    deleter_->start();
    inserter_->start();
    writer_->start();
    if (scanner_)
        scanner_->start();
}

dvrFileSystem::~dvrFileSystem() {
    // The background indexing first (what it has not done is done at the next start), then the
    // writer (it stores what is queued and may wait for a release), then the deleter, then the
    // inserter, which commits the rows of everything stored. While the index takes nothing they
    // keep trying until one shared deadline, so the stop stays bounded.
    if (scanner_)
        scanner_->stop();
    // One deadline is shared by the writer, deleter and inserter, so their stops together stay
    // within stopBudget; the scanner's stop above gets none.
    const auto deadline = std::chrono::steady_clock::now() + options_.stopBudget;
    if (writer_)
        writer_->stop(deadline);
    if (deleter_)
        deleter_->stop(deadline);
    if (inserter_)
        inserter_->stop(deadline);
}

bool dvrFileSystem::addFrame(const dvrFrameRecord& record, const std::uint8_t* data, std::size_t size) {
    return queue_.add(record, data, size);
}

std::uint64_t dvrFileSystem::indexRows() const {
    // Worked case: 100 rows at start, 20 committed and 5 indexed by the scanner, less 30 deleted,
    // gives 95; more deletions than additions give 0.
    std::uint64_t added = initialRows_ + inserter_->committedRows() + (scanner_ ? scanner_->indexedRecords() : 0);
    std::uint64_t deleted = deleter_->deletedRows();
    return added > deleted ? added - deleted : 0;
}

bool dvrFileSystem::oldestRecording(std::int64_t& seconds) const {
    // A release measures what is left in the index; before one, the index of the start counts,
    // and frames stored since count as soon as they are written (their rows follow).
    std::int64_t oldest = deleter_->hasReleased() ? deleter_->oldestAfterRelease() : initialOldest_;
    // A negative time means none, for the start index and for the writer alike.
    std::int64_t first = writer_->firstStoredTime();
    if (oldest < 0)
        oldest = first;
    else if (!deleter_->hasReleased() && first >= 0)
        oldest = std::min(oldest, first);
    seconds = oldest;
    return oldest >= 0;
}

bool dvrFileSystem::newestRecording(std::int64_t& seconds) const {
    // When both are -1 there is no recording, and the result is false.
    seconds = std::max(initialNewest_, writer_->newestStoredTime());
    return seconds >= 0;
}

std::string dvrFileSystem::currentPageFile() const {
    // The position starts as the one restored at start, which is what is shown before the writer
    // has stored anything.
    dvrWritePosition position = startPosition_;
    writer_->lastPage(position.drive, position.page);
    const auto& drives = ring_.drives();
    // A drive index outside the table gives an empty string.
    if (position.drive >= drives.size())
        return std::string();
    return dvrDriveTable::pageFilePath(drives[position.drive], position.page);
}

void dvrFileSystem::beginRead() { readers_.beginRead(); }
void dvrFileSystem::endRead() { readers_.endRead(); }

dvrFileSystem* dvrFileSystem::instance() { return theFileSystem.load(); }

bool dvrFileSystem::prepareIndex(const dvrDriveTable& table, const std::string& settingsDirectory, bool check) {
    // Drive d is chosen the same way indexDatabasePath chooses it, so the directory prepared here
    // is the one holding the index.
    const int d = table.find('d');
    dvrDrive drive;
    if (d >= 0) {
        drive = table.drives()[static_cast<std::size_t>(d)];
    } else {
        drive.letter = 'd';
        drive.root = dvrDriveTable::defaultRoot('d', settingsDirectory);
    }
    return dvrDriveRoot::prepare(drive) &&
           dvrIndexSchema::prepare(table.indexDatabasePath(settingsDirectory), check, settingsDirectory);
}

bool dvrFileSystem::create(const std::string& settingsDirectory, bool checkIndex) {
    // A second create while a store exists does nothing and reports success.
    if (instance())
        return true;
    Options options;
    options.checkIndex = checkIndex;
    owned() = open(settingsDirectory + "/" + dvrDriveTable::fileName, settingsDirectory, options);
    if (!owned())
        return false;
    // The store is published only after open has fully succeeded.
    theFileSystem = owned().get();
    dvrFrameSink::install(owned().get());
    return true;
}

void dvrFileSystem::destroy() {
    // The exchange clears instance() before teardown, so only one destroy removes the sink; the
    // reset then runs the destructor's stop sequence.
    dvrFileSystem* fileSystem = theFileSystem.exchange(nullptr);
    if (fileSystem)
        dvrFrameSink::remove(fileSystem);
    owned().reset();
}
