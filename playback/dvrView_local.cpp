/*
 * Fills the view's frame window and its index of recorded seconds from the index database, then
 * hands the frames to the viewer of each camera. loadAfter and loadBefore read the window bounds
 * under the lock of their kind and run query without holding it. They keep the result through
 * keepLoad only if resets_ did not change in the meantime. keepLoad sets windowChanged_, which
 * makes activity run deliver; deliver feeds the read cache and each viewer's frame store. seek and
 * moveTo move the position, and the day and camera lists use connection_ under connectionLock_.
 */
#include "playback/dvrView_local.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sqlite3.h>

#include "core/settings/dvrGlobalSettings.h"
#include "core/settings/dvrSettingSet.h"
#include "playback/dvrCamera_viewer.h"
#include "playback/dvrDBQuery_anyIn.h"
#include "playback/dvrDBQuery_seconds.h"
#include "playback/dvrReadCache.h"
#include "playback/dvrViewThread.h"
#include "storage/dvrDBQuery_recordings.h"
#include "storage/dvrDB_sqlite.h"
#include "storage/dvrFileSystem.h"

namespace {

// Counts the view in as a reader of the index for one query, so the index writers keep away.
class dvrIndexRead {
public:
    // With a null file system no read is begun, and the destructor then ends none, so the counts
    // stay paired.
    explicit dvrIndexRead(dvrFileSystem* fileSystem) : fileSystem_(fileSystem) {
        if (fileSystem_)
            fileSystem_->beginRead();
    }
    ~dvrIndexRead() {
        if (fileSystem_)
            fileSystem_->endRead();
    }
    dvrIndexRead(const dvrIndexRead&) = delete;
    dvrIndexRead& operator=(const dvrIndexRead&) = delete;

private:
    dvrFileSystem* fileSystem_;
};

// An empty list adds no camera to the query.
void addCameras(dvrDBQuery_recordings& query, const std::vector<dvrCameraPair>& cameras) {
    for (dvrCameraPair camera : cameras)
        query.addCamera(camera.device, camera.input);
}

} // namespace

std::unique_ptr<dvrView_local> dvrView_local::open(dvrPlaybackStore store, Options options, bool startWorker) {
    // Built with new because the constructor is protected and std::make_unique cannot reach it.
    std::unique_ptr<dvrView_local> view(new dvrView_local(std::move(store), std::move(options)));
    if (startWorker)
        view->startWorkerThread();
    return view;
}

void dvrView_local::startWorkerThread() {
    // A second call keeps the running worker instead of making another.
    if (worker_)
        return;
    // The worker gets the index path and access mode, not connection_, so it opens a connection of
    // its own.
    worker_ = std::make_unique<dvrViewThread>(*this, store_.indexPath, store_.readOnly);
    worker_->start();
}

dvrView_local::dvrView_local(dvrPlaybackStore store, Options options)
    : dvrView(std::move(options)), store_(std::move(store)),
      connection_(std::make_unique<dvrDB_sqlite>(store_.indexPath, store_.readOnly ? dvrDB_sqlite::Access::readOnly
                                                                                  : dvrDB_sqlite::Access::readWrite)) {
    // The camera list is read before the view is enabled, so it is already filled when the view
    // starts working.
    listCameras();
    setEnabled(true);
}

dvrView_local::~dvrView_local() {
    // Observers hear of the end while the whole view is still there.
    announceDestruction();
    // The worker is stopped before connection_ goes, and the reset waits for connectionLock_, so a
    // recordedDays or storedCameras call still running keeps its connection until it returns.
    stopWorker();
    std::lock_guard<std::mutex> guard(connectionLock_);
    connection_.reset();
}

void dvrView_local::stopWorker() {
    if (worker_)
        worker_->stop();
}

void dvrView_local::query(dvrDB_sql& connection, int kind, std::int64_t from, std::int64_t to,
                          std::vector<dvrFrameDescriptor>& frames, std::vector<std::int64_t>& seconds) {
    // The filter is read once, so both queries of one call use the same cameras.
    const std::vector<dvrCameraPair> cameras = loadFilter();
    if (kind == frameKind) {
        // Frames of [from, to).
        dvrDBQuery_recordings query(from, to);
        addCameras(query, cameras);
        std::vector<dvrIndexRow> rows;
        {
            // The reader count covers only the database call; building descriptors afterwards does
            // not hold the index writers off.
            dvrIndexRead read(store_.fileSystem);
            connection.queryFrames(query, rows);
        }
        frames.reserve(rows.size());
        for (const dvrIndexRow& row : rows) {
            dvrFrameDescriptor frame;
            // A row that fromRow rejects is dropped, so frames can end up shorter than rows.
            if (dvrFrameDescriptor::fromRow(row, frame))
                frames.push_back(std::move(frame));
        }
        return;
    }
    // Recorded seconds of [from, to].
    dvrDBQuery_seconds query(from, to);
    addCameras(query, cameras);
    dvrDB_sql::Table table;
    {
        dvrIndexRead read(store_.fileSystem);
        connection.queryTable(query, table);
    }
    // Each value is parsed as base-10 text; a value that is not a number becomes 0.
    for (const std::string& value : table[dvrDBQuery_seconds::column])
        seconds.push_back(std::strtoll(value.c_str(), nullptr, 10));
}

bool dvrView_local::loadAfter(std::int64_t time, dvrDB_sql& connection, int kind) {
    // A time of 0 loads nothing and reports failure.
    if (time == 0)
        return false;
    // Nothing is loaded beyond the live edge: its rows may not all be in the index yet.
    const std::int64_t edge = nowSeconds() - liveEdgeDelay;
    time = std::min(time, edge);
    std::int64_t start, end, settledMark;
    {
        // Only the bounds are read under the lock; the query below runs without it, and keepLoad
        // checks resets_ afterwards.
        std::lock_guard<std::mutex> guard(kind == frameKind ? frameLock_ : indexLock_);
        start = kind == frameKind ? window_.start() : index_.start();
        end = kind == frameKind ? window_.end() : index_.end();
        settledMark = kind == frameKind ? window_.settled() : index_.settled();
    }
    // The target lies inside the window, so the window is cut back to it and nothing is queried.
    if (time < end) {
        trimAfter(time, kind);
        return true;
    }
    // A start or end of 0 means the window has no bounds yet, and there is nothing to extend from.
    if (start == 0 || end == 0)
        return false;
    if (time == end)
        return true;
    // The seconds after the settled mark are asked for again: late rows join, held ones stay once.
    const std::int64_t from = std::max(start, std::min(end, settledMark));
    // resets_ is read before the query, so a reset that comes while the query runs makes keepLoad
    // refuse the result.
    const std::uint64_t resets = resets_.load();
    std::vector<dvrFrameDescriptor> frames;
    std::vector<std::int64_t> seconds;
    query(connection, kind, from, time, frames, seconds);
    // The new settled mark never falls below from and never goes past time or past settleSeconds
    // before the live edge.
    const std::int64_t settled = std::max(from, std::min(time, edge - settleSeconds));
    return keepLoad(
        kind, resets,
        [&] {
            window_.addAfter(std::move(frames), from);
            window_.setEnd(time);
            window_.setSettled(settled);
        },
        [&] {
            index_.add(std::move(seconds));
            index_.setEnd(time);
            index_.setSettled(settled);
        });
}

bool dvrView_local::loadBefore(std::int64_t time, dvrDB_sql& connection, int kind) {
    if (time == 0)
        return false;
    std::int64_t start, end;
    {
        std::lock_guard<std::mutex> guard(kind == frameKind ? frameLock_ : indexLock_);
        start = kind == frameKind ? window_.start() : index_.start();
        end = kind == frameKind ? window_.end() : index_.end();
    }
    // The target lies inside the window, so the window is trimmed at its start and nothing is
    // queried.
    if (time > start) {
        trimBefore(time, kind);
        return true;
    }
    if (start == 0 || end == 0)
        return false;
    if (time == start)
        return true;
    const std::uint64_t resets = resets_.load();
    std::vector<dvrFrameDescriptor> frames;
    std::vector<std::int64_t> seconds;
    // The query covers [time, start), the part just before the current window.
    query(connection, kind, time, start, frames, seconds);
    return keepLoad(
        kind, resets,
        [&] {
            window_.addBefore(std::move(frames));
            window_.setStart(time);
        },
        [&] {
            index_.add(std::move(seconds));
            index_.setStart(time);
        });
}

bool dvrView_local::keepLoad(int kind, std::uint64_t resets, const std::function<void()>& takeFrames,
                             const std::function<void()>& takeSeconds) {
    {
        std::lock_guard<std::mutex> guard(kind == frameKind ? frameLock_ : indexLock_);
        // A reset while the query ran: what it read belongs to the old selection.
        if (resets != resets_.load())
            return false;
        if (kind == frameKind) {
            takeFrames();
            // Only frame loads set this flag; activity then calls deliver outside its
            // once-a-second rhythm.
            windowChanged_ = true;
        } else {
            takeSeconds();
        }
    }
    // The event is sent after the lock is released, so observers can read the window without
    // deadlocking.
    notify(windowChangedEvent);
    return true;
}

bool dvrView_local::recordedDays(int month, int year, const std::vector<dvrCameraPair>& cameras,
                                 std::vector<dvrCalendarDay>& days) {
    const int length = dvrCalendarDay::daysInMonth(month, year);
    // A length of 0 means daysInMonth refused the month and year.
    if (length == 0)
        return false;
    return recordedDays({1, month, year}, {length, month, year}, cameras, days);
}

bool dvrView_local::recordedDays(dvrCalendarDay first, dvrCalendarDay last, const std::vector<dvrCameraPair>& cameras,
                                 std::vector<dvrCalendarDay>& days) {
    // The cap of 3660 days, about ten years, bounds the number of per-day queries.
    constexpr int mostDays = 3660;
    std::lock_guard<std::mutex> guard(connectionLock_);
    if (!connection_ || !connection_->isOpen())
        return false;
    dvrCalendarDay date = first;
    // When last is before first, the loop does not run and the call succeeds with no days.
    for (int count = 0; !last.isBefore(date) && count < mostDays; ++count, date = date.next()) {
        dvrDBQuery_anyIn query(date.firstSecond(), date.lastSecond());
        addCameras(query, cameras);
        // The reader count is taken for each day's query, not for the whole loop, so writers can
        // get in between days.
        dvrIndexRead read(store_.fileSystem);
        // A day is added when execute answers true. days is appended to and never cleared.
        if (connection_->execute(query))
            days.push_back(date);
    }
    return true;
}

bool dvrView_local::storedCameras(std::vector<StoredCamera>& cameras) {
    static const std::string text = "SELECT from_device, from_input, MIN(time), MAX(time), COUNT(*) FROM Datum "
                                    "GROUP BY from_device, from_input ORDER BY from_device, from_input";
    std::lock_guard<std::mutex> guard(connectionLock_);
    if (!connection_ || !connection_->isOpen())
        return false;
    dvrIndexRead read(store_.fileSystem);
    // The callback runs once per group row; columns 0 to 4 follow the select list. Results are
    // appended to cameras.
    return connection_->run(text, {}, [&](sqlite3_stmt* row) {
        StoredCamera camera;
        camera.camera = {sqlite3_column_int(row, 0), sqlite3_column_int(row, 1)};
        camera.first = sqlite3_column_int64(row, 2);
        camera.last = sqlite3_column_int64(row, 3);
        camera.frames = sqlite3_column_int64(row, 4);
        cameras.push_back(camera);
    });
}

dvrReadCache& dvrView_local::readCache() {
    if (!cache_)
        cache_ = std::make_unique<dvrReadCache>(store_, dvrReadCache::ceilingFromSettings());
    return *cache_;
}

bool dvrView_local::daysWithRecordings(int month, int year, std::vector<dvrCalendarDay>& days) {
    return recordedDays(month, year, {}, days);
}

bool dvrView_local::snapSetting() {
    dvrSettingSet* settings = dvrGlobalSettings::instance();
    // Snapping is on when there are no global settings, when "view_snap" is not set, or when it is
    // set to anything but 0.
    return !settings || settings->find("view_snap") < 0 || settings->getInt("view_snap") != 0;
}

bool dvrView_local::seek(std::int64_t seconds, int milliseconds) {
    // seekLock_ keeps seeks one at a time, from the reset check to the final position.
    std::lock_guard<std::mutex> seekGuard(seekLock_);
    {
        std::lock_guard<std::mutex> guard(workingLock_);
        resetIfRequestedLocked();
    }
    if (isIndexEmpty()) {
        // When the index is empty, the seek is kept as pending only while data is not yet ready.
        seekPending_ = !dataReady_.load();
        return false;
    }
    seekPending_ = false;
    milliseconds = std::clamp(milliseconds, 0, 999);
    const Position current = position();
    const std::int64_t target = seconds * 1000 + milliseconds;
    const std::int64_t here = current.seconds * 1000 + current.milliseconds;
    // The direction compares whole milliseconds. For example, 10 s 500 ms against 10 s 200 ms is
    // forward.
    const dvrTimeIndex::Direction direction = target > here   ? dvrTimeIndex::Direction::forward
                                              : target < here ? dvrTimeIndex::Direction::backward
                                                              : dvrTimeIndex::Direction::none;
    // The target is kept at least closestToNow seconds before the present.
    seconds = std::min(seconds, nowSeconds() - closestToNow);
    {
        std::lock_guard<std::mutex> guard(indexLock_);
        // Snapping happens only strictly inside the index bounds, not while held, and only with
        // snapping on or during a masked search.
        if (index_.start() < seconds && seconds < index_.end() && !hold_ && (snapSetting() || maskedSearch_)) {
            if (index_.contains(seconds)) {
                inGap_ = false;
            } else if (const auto nearest = index_.nearest(seconds, direction)) {
                seconds = *nearest;
                // A forward snap lands at the start of the nearest recorded second, a backward one
                // at its last millisecond.
                milliseconds = direction == dvrTimeIndex::Direction::forward ? 0 : 999;
                inGap_ = false;
            } else {
                // With no recorded second in that direction, the position stays in the gap and
                // inGap_ records it.
                inGap_ = true;
            }
        }
    }
    placeAt({seconds, milliseconds});
    adoptWindowCameras();
    notify(positionChangedEvent);
    // A jump (not the small steps of playing) is shown without waiting for the worker's rest.
    if (worker_ && std::llabs(seconds * 1000 + milliseconds - here) > 1000)
        worker_->wake();
    return true;
}

void dvrView_local::moveTo(Position position) {
    // No snapping, no gap flag and no cap at the present, unlike seek.
    placeAt(position);
    notify(positionChangedEvent);
}

void dvrView_local::deliver(bool everySecond) {
    const std::vector<dvrFrameDescriptor> frames = windowFrames();
    // cache_ must already exist here; activity makes it through readCache before it calls deliver.
    if (!frames.empty())
        cache_->loadStretch(frames);
    std::map<dvrCameraPair, std::vector<dvrFrameDescriptor>> byCamera;
    for (const dvrFrameDescriptor& frame : frames)
        byCamera[frame.camera].push_back(frame);
    {
        std::lock_guard<std::mutex> guard(selectionLock_);
        // Cameras are made available under selectionLock_ before their viewers are looked up
        // below.
        for (const auto& [camera, list] : byCamera)
            selection_.makeAvailable(camera);
    }
    for (const auto& [camera, list] : byCamera)
        viewerFor(camera);
    const Position at = position();
    static const std::vector<dvrFrameDescriptor> none;
    for (dvrCamera_viewer* viewer : viewers()) {
        auto found = byCamera.find(viewer->camera());
        // A viewer with no frames in the window gets the empty list, so its frame store is still
        // updated.
        const std::vector<dvrFrameDescriptor>& list = found == byCamera.end() ? none : found->second;
        const bool near = std::any_of(list.begin(), list.end(), [&](const dvrFrameDescriptor& frame) {
            // A frame counts as near when it lies within one second of the position, because the
            // difference must be under 2.
            return std::llabs(at.seconds - frame.time) < 2;
        });
        dvrSettingSet* settings = viewer->getSettings();
        // The setting is written only when it changes.
        if (settings->getInt("activity") != (near ? 1 : 0))
            settings->setInt("activity", near ? 1 : 0);
        viewer->frameStore().addFrames(list, *cache_);
    }
    // Time spent loading is not played.
    if (everySecond && tickReference_.load() != 0)
        tickReference_ = nowMilliseconds();
}

void dvrView_local::activity() {
    // Makes sure the read cache exists before deliver uses cache_.
    readCache();
    const std::int64_t second = nowSeconds();
    const bool everySecond = second != lastDeliverySecond_;
    // Once a second, and whenever the window moved (fast playing moves it more often).
    if (windowChanged_.exchange(false) || everySecond) {
        deliver(everySecond);
        lastDeliverySecond_ = second;
    }
    const Position at = position();
    // During a masked search, found_ is set when any viewer reports showing a frame at the
    // position.
    for (dvrCamera_viewer* viewer : viewers())
        if (viewer->showAt(at.seconds, at.milliseconds) && maskedSearch_)
            found_ = true;
}
