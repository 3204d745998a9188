/*
 * The base playback view holds the position as atomic milliseconds, the speed, the camera
 * selection and the viewer cameras, with the frame window and time index each behind its own lock.
 * The worker thread calls work, which moves the window and index with the position through the
 * virtual loads and trims. The user interface changes the selection, which only requests a reset;
 * the next worker step or resetIfRequestedLocked carries it out. Here loads return true and do
 * nothing, and seek and the calendar return false.
 */
#include "playback/dvrView.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/settings/dvrSettingSet.h"
#include "playback/dvrCamera_viewer.h"

namespace {

// Rounds towards minus infinity for a positive divisor, unlike plain division. For example, -1500
// over 1000 gives -2, not -1, so negative times still split into seconds and 0..999 milliseconds.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    std::int64_t quotient = value / divisor;
    return value % divisor < 0 ? quotient - 1 : quotient;
}

} // namespace

// An empty clock or a null live-camera list in the options is replaced here, so later calls use
// them unchecked. The position starts startBehind seconds back: a clock at 1000 s gives 880000 ms.
dvrView::dvrView(Options options) : options_(std::move(options)) {
    if (!options_.clock)
        options_.clock = dvrSystemPlaybackClock();
    if (!options_.liveCameras)
        options_.liveCameras = std::make_shared<dvrLiveCameras>();
    position_ = (nowSeconds() - startBehind) * 1000;
}

// announceDestruction and stopObserving run before the viewer cameras are destroyed. The cameras
// are destroyed under the viewer lock.
dvrView::~dvrView() {
    announceDestruction();
    stopObserving();
    std::lock_guard<std::mutex> guard(viewersLock_);
    viewers_.clear();
}

std::int64_t dvrView::nowSeconds() const { return floorDivide(nowMilliseconds(), 1000); }

dvrView::Position dvrView::position() const {
    const std::int64_t at = position_.load();
    // The milliseconds are found by subtracting the floored seconds, so -1500 ms reads as -2 s and
    // 500 ms.
    return {floorDivide(at, 1000), static_cast<int>(at - floorDivide(at, 1000) * 1000)};
}

void dvrView::placeAt(Position position) {
    position_ = position.seconds * 1000 + position.milliseconds;
}

// The live list is read before the selection lock is taken. Remote cameras are skipped, and every
// other camera is made available but not selected.
void dvrView::listCameras() {
    const std::vector<dvrLiveCamera> cameras = liveCameras().cameras();
    std::lock_guard<std::mutex> guard(selectionLock_);
    for (const dvrLiveCamera& camera : cameras)
        if (!camera.remote)
            selection_.makeAvailable(camera.camera);
}

bool dvrView::loadBefore(std::int64_t, dvrDB_sql&, int) { return true; }
bool dvrView::loadAfter(std::int64_t, dvrDB_sql&, int) { return true; }

// Frame trims mark the window changed so the worker delivers frames again; index trims do not.
// Observers are notified after the lock is released.
void dvrView::trimBefore(std::int64_t time, int kind) {
    if (kind == frameKind) {
        std::lock_guard<std::mutex> guard(frameLock_);
        window_.trimBefore(time);
        windowChanged_ = true;
    } else {
        std::lock_guard<std::mutex> guard(indexLock_);
        index_.trimBefore(time);
    }
    notify(windowChangedEvent);
}

void dvrView::trimAfter(std::int64_t time, int kind) {
    if (kind == frameKind) {
        std::lock_guard<std::mutex> guard(frameLock_);
        window_.trimAfter(time);
        windowChanged_ = true;
    } else {
        std::lock_guard<std::mutex> guard(indexLock_);
        index_.trimAfter(time);
    }
    notify(windowChangedEvent);
}

// The viewer lock stays held while the name is found and the viewer made, so two callers cannot
// add a viewer for the same camera twice. The last matching live camera gives the name; a camera
// missing from the live list is named after its device and input.
dvrCamera_viewer* dvrView::viewerFor(dvrCameraPair camera) {
    std::lock_guard<std::mutex> guard(viewersLock_);
    for (const auto& viewer : viewers_)
        if (viewer->camera() == camera)
            return viewer.get();
    std::string name;
    for (const dvrLiveCamera& live : liveCameras().cameras())
        if (live.camera == camera)
            name = live.name;
    if (name.empty()) {
        char text[64];
        std::snprintf(text, sizeof text, "device %d, channel %d", camera.device, camera.input);
        name = text;
    }
    auto viewer = std::make_unique<dvrCamera_viewer>(camera);
    viewer->getSettings()->setText("name", name);
    viewer->setName(name);
    viewers_.push_back(std::move(viewer));
    return viewers_.back().get();
}

dvrCamera* dvrView::cameraFor(dvrCameraPair camera) { return viewerFor(camera); }

std::vector<dvrCamera_viewer*> dvrView::viewers() const {
    std::lock_guard<std::mutex> guard(viewersLock_);
    std::vector<dvrCamera_viewer*> list;
    for (const auto& viewer : viewers_)
        list.push_back(viewer.get());
    return list;
}

// The index lock is taken before the frame lock, in the documented order. working_ is cleared here
// too, so every caller holds the working lock.
void dvrView::resetLocked() {
    {
        std::lock_guard<std::mutex> indexGuard(indexLock_);
        std::lock_guard<std::mutex> frameGuard(frameLock_);
        index_.clear();
        window_.clear();
        windowChanged_ = true;
    }
    ++resets_;
    resetRequested_ = false;
    seekPending_ = false;
    dataReady_ = false;
    working_ = false;
}

void dvrView::reset() {
    std::lock_guard<std::mutex> guard(workingLock_);
    resetLocked();
}

// A reset requested during a worker step waits until that step has finished.
void dvrView::resetIfRequestedLocked() {
    if (resetRequested_ && !working_)
        resetLocked();
}

// Returns false when the view is disabled or when the window's low bound lies past the live edge.
// A requested reset runs first, and from then on finish clears working_ on every return.
bool dvrView::work(dvrDB_sql& connection) {
    if (!enabled_)
        return false;
    {
        std::lock_guard<std::mutex> guard(workingLock_);
        if (resetRequested_)
            resetLocked();
        working_ = true;
    }
    auto finish = [this](bool loaded) {
        std::lock_guard<std::mutex> guard(workingLock_);
        working_ = false;
        return loaded;
    };
    // edge is the last second taken as complete, and a frame window that ends after it is trimmed
    // back to it.
    const std::int64_t edge = nowSeconds() - liveEdgeDelay;
    if (windowEnd() > edge)
        trimAfter(edge, frameKind);

    // The frame window reaches further towards where the position moves.
    const Position at = position();
    const int moving = speed_.load();
    // Example at 1000 s: at speed 1 the range is low 998, high 1008; running backward it is 992 to
    // 1002; paused it is 998 to 1002.
    const std::int64_t low = at.seconds - (moving < 0 ? reachAhead : reachBehind);
    std::int64_t high = at.seconds + (moving > 0 ? reachAhead : reachBehind);
    std::int64_t start, end;
    {
        std::lock_guard<std::mutex> guard(frameLock_);
        // An unset window starts empty at low. A window lying wholly on one side of [low, high] is
        // emptied at the bound facing it instead of being loaded across the gap.
        if (window_.isUnset()) {
            window_.emptyAt(low);
        } else if (high < window_.start()) {
            window_.emptyAt(high);
            windowChanged_ = true;
        } else if (low > window_.end()) {
            window_.emptyAt(low);
            windowChanged_ = true;
        }
        start = window_.start();
        end = window_.end();
    }
    // high is capped at the edge only after the window bounds were read, so forward loads never
    // ask past the edge.
    high = std::min(high, edge);
    if (low > edge)
        return finish(false); // nothing to play yet
    // The hysteresis spares loads, but the second on each side of the position is always held:
    // a position stepped while paused shows its next frame at once.
    if (low < start - hysteresis || at.seconds - 1 < start)
        loadBefore(low, connection, frameKind);
    else if (low > start + hysteresis)
        trimBefore(low, frameKind);
    // Example: with window end 1001, position 1000 and high 1002, the end is within the
    // hysteresis. The load still runs because 1000 + 2 > 1001 and 1002 > 1001.
    if (high < end - hysteresis)
        trimAfter(high, frameKind);
    else if (high > end + hysteresis || (at.seconds + 2 > end && high > end))
        loadAfter(high, connection, frameKind);

    // The time index grows by an hour a step towards a day around the position, and keeps at
    // most a day on each side.
    const std::int64_t here = at.seconds;
    std::int64_t first, last;
    {
        std::lock_guard<std::mutex> guard(indexLock_);
        // An index whose end reached the previous step's live edge still counts as holding a
        // position later than that end. Otherwise the index restarts empty at the position.
        const bool holdsHere = !index_.isEmpty() && index_.start() <= here &&
                               (index_.end() >= here || index_.end() >= liveEdge_.load());
        if (!holdsHere)
            index_.emptyAt(here);
        first = index_.start();
        last = index_.end();
    }
    // Each step grows a side by indexChunk while it is short of indexReach. Example: at 50000 with
    // the index starting at 46400, 46400 > 6800, so the index loads back to 42800.
    if (first > here - indexReach)
        loadBefore(first - indexChunk, connection, indexKind);
    if (last < here + indexReach)
        loadAfter(last + indexChunk, connection, indexKind);
    // The trims read fresh bounds, since the loads above may have moved start or end.
    if (indexStart() < here - indexKept)
        trimBefore(here - indexKept, indexKind);
    if (indexEnd() > here + indexKept)
        trimAfter(here + indexKept, indexKind);

    // The edge is published only at the end of the step, so holdsHere and indexCoversPosition
    // compare against the previous step's edge until then.
    liveEdge_ = edge;
    dataReady_ = true;
    return finish(true);
}

// The index seconds come back ascending and distinct. A window frame is skipped only when it
// equals the frame just before it, so a second that reappears later in window order is listed
// again.
bool dvrView::timesInRange(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& index,
                           std::vector<std::int64_t>* frames) {
    {
        std::lock_guard<std::mutex> guard(indexLock_);
        index_.secondsIn(from, to, index);
    }
    if (frames) {
        std::lock_guard<std::mutex> guard(frameLock_);
        bool havePrevious = false;
        std::int64_t previous = 0;
        for (const dvrFrameDescriptor& frame : window_.frames()) {
            if (frame.time >= from && frame.time <= to && (!havePrevious || frame.time != previous))
                frames->push_back(frame.time);
            previous = frame.time;
            havePrevious = true;
        }
    }
    return true;
}

bool dvrView::daysWithRecordings(int, int, std::vector<dvrCalendarDay>&) { return false; }

bool dvrView::seek(std::int64_t, int) { return false; }

// floorDivide keeps the milliseconds in 0..999 for any sign. Example: 1000500 ms minus 1000 gives
// 999 s and 500 ms.
bool dvrView::seekBy(std::int64_t milliseconds) {
    const std::int64_t target = position_.load() + milliseconds;
    const std::int64_t seconds = floorDivide(target, 1000);
    return seek(seconds, static_cast<int>(target - seconds * 1000));
}

// exchange hands concurrent callers disjoint intervals, and the first tick only sets the
// reference. A paused tick still moves the reference, so resuming does not jump over the pause.
// Speed 2 over 50 ms advances the position by 100 ms.
bool dvrView::tick() {
    const std::int64_t now = nowMilliseconds();
    const std::int64_t previous = tickReference_.exchange(now);
    const int moving = speed_.load();
    if (previous != 0 && moving != 0)
        advanceBy((now - previous) * moving);
    return true;
}

void dvrView::setSpeed(int speed) { speed_ = speed; }
void dvrView::setHold(bool hold) { hold_ = hold; }

bool dvrView::isIndexEmpty() const {
    std::lock_guard<std::mutex> guard(indexLock_);
    return index_.isEmpty();
}

// Only a camera that was newly selected requests the reset, which the next worker step carries
// out.
bool dvrView::addCamera(dvrCameraPair camera) {
    bool added;
    {
        std::lock_guard<std::mutex> guard(selectionLock_);
        added = selection_.select(camera);
    }
    if (added)
        resetRequested_ = true;
    return added;
}

// Every live camera is selected, remote ones included, and then every available camera, in both
// cases except the given one.
bool dvrView::selectAllExcept(dvrCameraPair camera) {
    const std::vector<dvrLiveCamera> live = liveCameras().cameras();
    {
        std::lock_guard<std::mutex> guard(selectionLock_);
        selection_.clear();
        for (const dvrLiveCamera& each : live)
            if (each.camera != camera)
                selection_.select(each.camera);
        const std::vector<dvrCameraPair> available = selection_.available();
        for (dvrCameraPair each : available)
            if (each != camera)
                selection_.select(each);
    }
    resetRequested_ = true;
    return true;
}

bool dvrView::clearCameras() {
    {
        std::lock_guard<std::mutex> guard(selectionLock_);
        selection_.clear();
    }
    resetRequested_ = true;
    return true;
}

bool dvrView::removeCamera(dvrCameraPair camera) {
    {
        std::lock_guard<std::mutex> guard(selectionLock_);
        selection_.deselect(camera);
    }
    resetRequested_ = true;
    return true;
}

// Example at 50000: an index of [6800, 93200] covers the position. An end short of 93200 also
// covers it when that end reached the last live edge.
bool dvrView::indexCoversPosition() const {
    const std::int64_t here = position().seconds;
    std::lock_guard<std::mutex> guard(indexLock_);
    // The same bounds at which the worker step stops growing the index. Loads forward never
    // run past the live edge, so an index that reached it covers the present side.
    if (index_.isEmpty() || index_.start() > here - indexReach)
        return false;
    return index_.end() >= here + indexReach || index_.end() >= liveEdge_.load();
}

void dvrView::activity() {}

std::vector<dvrCameraPair> dvrView::loadFilter() const {
    std::lock_guard<std::mutex> guard(selectionLock_);
    return selection_.filter();
}

// The cameras are gathered into a set first, so the frame and selection locks are never held
// together. viewerFor, which takes the viewer lock, runs with no other lock held.
void dvrView::adoptWindowCameras() {
    std::set<dvrCameraPair> cameras;
    {
        std::lock_guard<std::mutex> guard(frameLock_);
        for (const dvrFrameDescriptor& frame : window_.frames())
            cameras.insert(frame.camera);
    }
    {
        std::lock_guard<std::mutex> guard(selectionLock_);
        for (dvrCameraPair camera : cameras)
            selection_.makeAvailable(camera);
    }
    for (dvrCameraPair camera : cameras)
        viewerFor(camera);
}

// Returns a copy, so the caller reads it without the frame lock.
std::vector<dvrFrameDescriptor> dvrView::windowFrames() const {
    std::lock_guard<std::mutex> guard(frameLock_);
    return {window_.frames().begin(), window_.frames().end()};
}

std::int64_t dvrView::windowStart() const {
    std::lock_guard<std::mutex> guard(frameLock_);
    return window_.start();
}

std::int64_t dvrView::windowEnd() const {
    std::lock_guard<std::mutex> guard(frameLock_);
    return window_.end();
}

std::int64_t dvrView::indexStart() const {
    std::lock_guard<std::mutex> guard(indexLock_);
    return index_.start();
}

std::int64_t dvrView::indexEnd() const {
    std::lock_guard<std::mutex> guard(indexLock_);
    return index_.end();
}

std::vector<dvrCameraPair> dvrView::selectedCameras() const {
    std::lock_guard<std::mutex> guard(selectionLock_);
    return selection_.selected();
}

std::vector<dvrCameraPair> dvrView::availableCameras() const {
    std::lock_guard<std::mutex> guard(selectionLock_);
    return selection_.available();
}
