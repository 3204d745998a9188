/*
 * Mirrors a remote board's playback view on the client. The constructor selects every board input,
 * clears the server's buffer, sends the selection and starts periodic "gettime" and "minutelist"
 * requests, whose handlers call timeReceived and minuteListReceived. Seeks, speed and selection
 * changes are sent as command lines, while the local position moves at once and is later corrected
 * by the server's time. Camera proxies shown by the view switch to playback mode while they are in
 * played_ and leave it when the view ends or they are destroyed. Day lists are fetched
 * synchronously, with daysWithRecordings waiting on dayWake_ for dayListReceived.
 */
#include "net/remote/dvrView_remote.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "cameras/dvrCamera.h"
#include "core/object/dvrEvents.h"
#include "core/settings/dvrSettingSet.h"
#include "net/remote/dvrBoard_client.h"
#include "net/remote/dvrCamera_client.h"
#include "net/remote/dvrRemoteReplyParser.h"
#include "net/remote/dvrResponseHandler_remoteDayList.h"
#include "net/remote/dvrResponseHandler_remoteMinuteList.h"
#include "net/remote/dvrResponseHandler_remoteTimeChange.h"

dvrView_remote::dvrView_remote(dvrBoard_client& board, Options options)
    : dvrView(std::move(options)), board_(board),
      timeHandler_(std::make_shared<dvrResponseHandler_remoteTimeChange>(*this)),
      rangeHandler_(std::make_shared<dvrResponseHandler_remoteMinuteList>(*this)),
      dayHandler_(std::make_shared<dvrResponseHandler_remoteDayList>(*this)) {
    {
        // Every input of the board starts both available and selected.
        std::lock_guard<std::mutex> guard(selectionLock_);
        for (int input = 0; input < board_.getInputCount(); ++input) {
            selection_.makeAvailable({board_.getId(), input});
            selection_.select({board_.getId(), input});
        }
    }
    board_.sendCommand("clearbuffer x");
    // The selection makes the server's view, which the requests below then report on.
    sendSelection();
    timeRequest_ = board_.sendRequest(timeHandler_, "gettime", timePeriodMilliseconds);
    rangeRequest_ = board_.sendRequest(rangeHandler_, "minutelist", rangePeriodMilliseconds);
    board_.setRemoteView(this);
    setEnabled(true);
}

dvrView_remote::~dvrView_remote() {
    board_.setRemoteView(nullptr);
    timeHandler_->detach();
    rangeHandler_->detach();
    dayHandler_->detach();
    // The handlers are detached before their requests are deleted, and the board stops naming this
    // view before either.
    board_.deleteRequest(timeRequest_);
    board_.deleteRequest(rangeRequest_);
    {
        // The proxies show live pictures again. A proxy being destroyed meanwhile waits for the
        // lock in onNotify, so none goes away during this.
        std::lock_guard<std::mutex> guard(playedLock_);
        for (const auto& [camera, proxy] : played_)
            proxy->setPlaybackMode(false);
        played_.clear();
    }
    // Observation stops last, once played_ no longer holds any proxy.
    stopObserving();
}

dvrCamera* dvrView_remote::cameraFor(dvrCameraPair camera) {
    {
        std::lock_guard<std::mutex> guard(playedLock_);
        if (auto at = played_.find(camera); at != played_.end())
            return at->second;
    }
    // Cameras of other boards are not shown through this view.
    if (camera.device != board_.getId())
        return nullptr;
    dvrCamera_client* proxy = board_.proxyAt(camera.input);
    if (!proxy)
        return nullptr;
    // Observed before it is entered: a destruction announcement takes the proxy's observer lock,
    // then playedLock_, never the other way round.
    proxy->addObserver(this, dvrEvent::destroyed);
    std::lock_guard<std::mutex> guard(playedLock_);
    played_[camera] = proxy;
    // Set under the same lock the destructor holds when it turns the mode off again.
    proxy->setPlaybackMode(true);
    return proxy;
}

void dvrView_remote::onNotify(dvrNotifier* notifier, std::uint32_t events) {
    // The base handling runs first; afterwards the destroyed proxy is dropped so neither activity
    // nor the destructor touches it.
    dvrView::onNotify(notifier, events);
    if (!(events & dvrEvent::destroyed))
        return;
    std::lock_guard<std::mutex> guard(playedLock_);
    std::erase_if(played_, [&](const auto& entry) { return static_cast<dvrNotifier*>(entry.second) == notifier; });
}

void dvrView_remote::activity() {
    const Position at = position();
    // Both times are compared in milliseconds: position 100 s 500 ms against a capture at 98 s 0
    // ms is 2500 ms apart, and the flag is cleared when that exceeds activityReachMilliseconds.
    const std::int64_t now = at.seconds * 1000 + at.milliseconds;
    std::lock_guard<std::mutex> guard(playedLock_);
    for (const auto& [camera, proxy] : played_) {
        dvrSettingSet* settings = proxy->getSettings();
        // Only proxies flagged active are looked at; the flag is never set here.
        if (settings->getInt("activity") != 1)
            continue;
        const dvrCamera::CaptureTime last = proxy->getCaptureTime();
        if (std::abs(now - (last.seconds * 1000 + last.milliseconds)) > activityReachMilliseconds)
            settings->setInt("activity", 0);
    }
}

bool dvrView_remote::seek(std::int64_t seconds, int milliseconds) {
    placeAt({seconds, milliseconds});
    notify(positionChangedEvent);
    // While held, only the local position moves; setHold sends it when the hold ends. The result
    // is always true since the position is set here at once.
    if (!isHeld())
        board_.sendCommand("seekto " + std::to_string(seconds) + " " + std::to_string(milliseconds));
    return true;
}

void dvrView_remote::advanceBy(std::int64_t milliseconds) {
    // A local step between time reports, which timeReceived later overwrites.
    position_ += milliseconds;
    notify(positionChangedEvent);
}

void dvrView_remote::setHold(bool hold) {
    // Read before the base call changes the hold state.
    const bool ending = isHeld() && !hold;
    dvrView::setHold(hold);
    if (ending) {
        const Position at = position();
        board_.sendCommand("seekto " + std::to_string(at.seconds) + " " + std::to_string(at.milliseconds));
    }
}

void dvrView_remote::setSpeed(int speed) {
    dvrView::setSpeed(speed);
    board_.sendCommand("setspeed " + std::to_string(speed));
}

bool dvrView_remote::addCamera(dvrCameraPair camera) {
    const bool added = dvrView::addCamera(camera);
    // Only changes to this board's cameras reach the server; clearCameras always sends.
    if (camera.device == board_.getId())
        sendSelection();
    return added;
}

bool dvrView_remote::removeCamera(dvrCameraPair camera) {
    const bool removed = dvrView::removeCamera(camera);
    if (camera.device == board_.getId())
        sendSelection();
    return removed;
}

bool dvrView_remote::clearCameras() {
    const bool cleared = dvrView::clearCameras();
    sendSelection();
    return cleared;
}

void dvrView_remote::sendSelection() {
    std::vector<int> inputs;
    for (dvrCameraPair camera : selectedCameras())
        if (camera.device == board_.getId())
            inputs.push_back(camera.input);
    // Inputs 0 and 2 give "selectcameras 2 0 2", the count followed by the indexes the server
    // reads.
    std::string line = "selectcameras " + std::to_string(inputs.size());
    for (int input : inputs)
        line += " " + std::to_string(input);
    board_.sendCommand(line);
}

void dvrView_remote::timeReceived(std::string_view payload) {
    auto time = dvrRemoteReplyParser::time(payload);
    // Server times are ignored while held, so a position being chosen locally is not pulled back.
    if (!time || isHeld())
        return;
    placeAt({time->seconds, time->milliseconds});
    notify(positionChangedEvent);
    activity();
}

void dvrView_remote::minuteListReceived(std::string_view payload) {
    auto range = dvrRemoteReplyParser::timeRange(payload);
    if (!range)
        return;
    {
        std::lock_guard<std::mutex> guard(heldLock_);
        heldStart_ = range->heldStart;
        heldEnd_ = range->heldEnd;
        // The seconds in start..end are replaced by those just sent, so seconds the server no
        // longer lists disappear from the set.
        held_.erase(held_.lower_bound(range->start), held_.upper_bound(range->end));
        held_.insert(range->seconds.begin(), range->seconds.end());
        // Beyond maximumHeldSeconds the earliest seconds are dropped first.
        while (held_.size() > maximumHeldSeconds)
            held_.erase(held_.begin());
    }
    notify(windowChangedEvent);
}

bool dvrView_remote::timesInRange(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& index,
                                  std::vector<std::int64_t>*) {
    std::lock_guard<std::mutex> guard(heldLock_);
    // Both ends are inclusive; the results are appended to index without clearing it, and the last
    // argument is ignored.
    for (auto at = held_.lower_bound(from); at != held_.end() && *at <= to; ++at)
        index.push_back(*at);
    return true;
}

std::int64_t dvrView_remote::heldStart() const {
    std::lock_guard<std::mutex> guard(heldLock_);
    return heldStart_;
}

std::int64_t dvrView_remote::heldEnd() const {
    std::lock_guard<std::mutex> guard(heldLock_);
    return heldEnd_;
}

void dvrView_remote::dayListReceived(std::string_view payload) {
    {
        std::lock_guard<std::mutex> guard(dayLock_);
        // A reply that arrives after a timeout still replaces days_, and the next call clears it.
        days_ = dvrRemoteReplyParser::dayList(payload);
        dayPending_ = false;
    }
    dayWake_.notify_all();
}

bool dvrView_remote::daysWithRecordings(int month, int year, std::vector<dvrCalendarDay>& days) {
    days.clear();
    {
        std::lock_guard<std::mutex> guard(dayLock_);
        days_.clear();
        dayPending_ = true;
    }
    // A request id of 0 means the request was not sent.
    if (board_.sendRequest(dayHandler_, "getdaylist " + std::to_string(month) + " " + std::to_string(year), -1) == 0)
        return false;
    // The board's timeout setting, at least one second, bounds the wait.
    const int timeout = std::max(1, board_.getSettings()->getInt("timeout"));
    std::unique_lock<std::mutex> guard(dayLock_);
    if (!dayWake_.wait_for(guard, std::chrono::seconds(timeout), [this] { return !dayPending_; })) {
        // On timeout the pending flag is cleared and no days are returned.
        dayPending_ = false;
        return false;
    }
    // Each day is tagged with the month and year that were asked for.
    for (int day : days_)
        days.push_back({day, month, year});
    return true;
}
