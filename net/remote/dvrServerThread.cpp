/*
 * Serves one remote connection on a thread started by the constructor, which run() drives until a
 * stop, a disconnect, a quit or a missed login deadline. Each turn waits on the socket for at most
 * timeToWait(), hands any line to handleLine, steps the playback view and then runs the periodic
 * requests that are due. Requests are kept in requests_ with their own period and due time. Live
 * frames come from per-index LiveStreams with encoders supplied by the context. Recorded frames
 * come from RecordingStreams fed by the playback view_. Both need cameras_, which only a
 * "listcameras" request fills, and removeRequests drops any stream or view that no remaining
 * request names.
 */
#include "net/remote/dvrServerThread.h"

#include <algorithm>
#include <ctime>

#include "cameras/dvrCamera.h"
#include "core/console/dvrConsole.h"
#include "core/settings/dvrSettingSet.h"
#include "core/log/dvrLog.h"
#include "core/text/dvrText.h"
#include "net/remote/dvrRemoteConsoleGate.h"
#include "net/remote/dvrRemoteProtocol.h"
#include "net/remote/dvrRemoteServerContext.h"
#include "net/transport/dvrNetwork.h"
#include "playback/dvrCamera_viewer.h"

namespace {

using P = dvrRemoteProtocol;

// Payload for requests refused for want of a login, a right, a valid camera index or room in the
// request list.
constexpr std::string_view accessDenied = "access denied";
// Longest wait for a line while nothing is due, so a stop or the login deadline is seen soon.
constexpr std::chrono::milliseconds longestWait{1000};
// Key-frame interval and quality a login may ask the encoder for.
constexpr int fewestFramesPerKey = 1;
constexpr int mostFramesPerKey = 300;
constexpr int lowestQuality = 10;
constexpr int highestQuality = 100;

// Requests served before a login.
bool servedWithoutLogin(std::string_view word) {
    // Checked against request texts, both when they arrive and each time they run; handleLine lets
    // ping, quit and logout lines through by itself.
    return word == "versioninfo" || word == "ping" || word == "login";
}

// A user name from the network, made fit for one log line.
std::string loggable(std::string_view text) { return dvrText::singleLine(dvrText::cut(text, 64)); }

} // namespace

// The thread starts in the body, after every member has been constructed, so run() never sees an
// unbuilt member.
dvrServerThread::dvrServerThread(std::unique_ptr<dvrNetwork> connection, dvrRemoteServerContext& context)
    : context_(context), connection_(std::move(connection)) {
    thread_ = std::thread([this] { run(); });
}

// The join follows stop, so it waits only until the loop next checks stopRequested_ and run() has
// finished its cleanup.
dvrServerThread::~dvrServerThread() {
    stop();
    if (thread_.joinable())
        thread_.join();
}

void dvrServerThread::stop() {
    // Set before the close, so the loop woken by it already reads true.
    stopRequested_ = true;
    // Shutting the socket down wakes the thread wherever it waits on the connection.
    connection_->close();
}

void dvrServerThread::run() {
    dvrUserList& users = context_.users();
    // The thread id keys this connection in the user list: it is bound to no user until a login
    // and is unbound at the end.
    const auto self = std::this_thread::get_id();
    users.bindRemoteThread(self, nullptr);
    // The host alone is kept, for log lines and for the per-address login refusal.
    peer_ = connection_->peerAddress().host();
    logMessage("[SERVER] Accepted connection from %s.", peer_.c_str());
    loginDeadline_ = Clock::now() + context_.timing().loginTime;

    std::vector<char> line(P::maximumLineLength + 1);
    while (!stopRequested_ && connection_->isConnected()) {
        // Checked each turn while logged out; timeToWait never waits past the deadline, so the
        // connection ends soon after it.
        if (!user_ && Clock::now() >= loginDeadline_) {
            logMessage("[SERVER] No login from %s in time.", peer_.c_str());
            break;
        }
        if (connection_->isReadable(static_cast<int>(timeToWait().count()))) {
            // The last of the got characters is left out of the handled line, and results of 1 or
            // less are skipped without a reply.
            int got = connection_->readLine(line.data(), P::maximumLineLength);
            if (got > 1 && !handleLine(std::string_view(line.data(), static_cast<std::size_t>(got - 1))))
                break;
        }
        // Playback steps on this thread each turn, even with no line read, and a seek still
        // waiting for the index is retried first.
        if (view_) {
            followPendingSeek();
            view_->tick();
        }
        // Run after the line, so a periodic request queued just now, due at once, runs in this
        // same turn.
        runDueRequests();
    }
    connection_->close();
    logMessage("[SERVER] Closed connection with %s.", peer_.c_str());
    // Recording streams go before the view whose viewers fed their encoders, and the user is reset
    // before the thread is unbound.
    requests_.clear();
    liveStreams_.clear();
    recordingStreams_.clear();
    view_.reset();
    cameras_.clear();
    user_.reset();
    users.unbindRemoteThread(self);
    // Set last, so isFinished is true only once the user list no longer holds this thread.
    finished_ = true;
}

// The earliest of one second ahead, the login deadline while logged out, each request's due time
// and 50 ms when a seek waits.
std::chrono::milliseconds dvrServerThread::timeToWait() const {
    auto now = Clock::now();
    auto until = now + longestWait;
    if (!user_)
        until = std::min(until, loginDeadline_);
    for (const Request& request : requests_)
        until = std::min(until, request.due);
    // A seek waiting for the view's index is tried again soon.
    if (pendingSeek_)
        until = std::min(until, now + std::chrono::milliseconds(50));
    // Rounded up, so 0.3 ms becomes 1 ms instead of 0 and the loop does not wake just before the
    // due time; overdue times give zero and no wait.
    return std::chrono::ceil<std::chrono::milliseconds>(std::max(until - now, Clock::duration::zero()));
}

// Returns false to end the connection: a rejected request line, a ping reply that could not be
// sent, or quit and logout.
bool dvrServerThread::handleLine(std::string_view line) {
    auto words = P::splitWords(line);
    if (words.empty())
        return true;
    std::string_view command = words[0];
    // Request lines are handled before the login check because handleRequestLine and runRequest
    // check each request's own word.
    if (command == "request")
        return handleRequestLine(words);
    if (command == "ping")
        return connection_->sendText(P::pongLine(static_cast<std::int64_t>(std::time(nullptr)))) > 0;
    // Both words end the connection and differ only in the reply; the user binding is cleared
    // before the reply goes out.
    if (command == "quit" || command == "logout") {
        user_.reset();
        context_.users().bindRemoteThread(std::this_thread::get_id(), nullptr);
        connection_->sendText(command == "quit" ? "100 Bye\r\n" : "100 OK\r\n");
        return false;
    }
    // Everything else needs a login; before it, lines are ignored.
    if (!user_)
        return true;
    if (command == "delrequest") {
        // A delrequest with an id that does not parse is ignored.
        if (auto id = P::number(P::word(words, 1)))
            removeRequests(*id);
    } else if (command == "console") {
        queueConsoleLine(P::consoleText(line));
    } else if (command == "seekto" || command == "setspeed" || command == "clearbuffer" ||
               command == "selectcameras") {
        handlePlaybackLine(words);
    }
    return true;
}

void dvrServerThread::handlePlaybackLine(const std::vector<std::string_view>& words) {
    std::string_view command = words[0];
    // The right is asked of the user list without a user, through the binding that run and login
    // keep for this thread.
    if (!context_.users().hasRight("c_rec")) {
        logVerbose("[SERVER] Ignored %s from %s: no right to recordings.", std::string(command).c_str(),
                   peer_.c_str());
        return;
    }
    // Clearing needs an existing view; none is opened for it.
    if (command == "clearbuffer") {
        if (view_)
            view_->reset();
        return;
    }
    if (command == "seekto") {
        // "seekto 100 1500" keeps position 100 s 999 ms, since the milliseconds are clamped to
        // 0..999; a word that does not parse drops the line.
        auto seconds = P::number(P::word(words, 1));
        auto milliseconds = P::number(P::word(words, 2));
        if (!seconds || !milliseconds || !ensureView())
            return;
        pendingSeek_ = dvrView::Position{*seconds, std::clamp(*milliseconds, 0, 999)};
        // Tried at once; if the index is not there yet, the seek stays pending and the run loop
        // retries it about every 50 ms.
        followPendingSeek();
        return;
    }
    if (command == "setspeed") {
        // The speed is clamped to -64..64, so 200 becomes 64 and -100 becomes -64.
        if (auto speed = P::number(P::word(words, 1)); speed && ensureView())
            view_->setSpeed(std::clamp(*speed, -fastestSpeed, fastestSpeed));
        return;
    }
    // "selectcameras n c1 ... cn": only the words present count, however large n is.
    auto count = P::number(P::word(words, 1));
    // The count parsed, so words holds at least two entries and words.size() - 2 cannot wrap.
    if (!ensureView() || !count)
        return;
    // The selection is cleared first, so indexes that fail below leave fewer cameras instead of
    // keeping the old ones.
    view_->clearCameras();
    // "selectcameras 5 0 2" gives present = min(5, 2) = 2; a negative count gives 0 and an empty
    // selection.
    const std::size_t present = std::min<std::size_t>(static_cast<std::size_t>(std::max(*count, 0)), words.size() - 2);
    for (std::size_t i = 0; i < present; ++i) {
        auto index = P::number(words[2 + i]);
        // Checked here because visibleCamera indexes cameras_ without checking.
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= cameras_.size())
            continue;
        if (auto camera = visibleCamera(*index))
            view_->addCamera(*camera);
    }
}

// A refusal is remembered for the connection, even across the view being dropped by
// removeRequests.
bool dvrServerThread::ensureView() {
    if (view_)
        return true;
    // A recorder without recordings is asked once per connection.
    if (viewRefused_)
        return false;
    view_ = context_.openView();
    viewRefused_ = !view_;
    return view_ != nullptr;
}

void dvrServerThread::followPendingSeek() {
    // A seek that stays pending keeps timeToWait at 50 ms or less.
    if (!pendingSeek_ || !view_)
        return;
    // Before the view's first step its index is empty and the seek waits; otherwise it is done.
    if (view_->seek(pendingSeek_->seconds, pendingSeek_->milliseconds) || !view_->isSeekPending())
        pendingSeek_.reset();
}

// The caller must have checked index against cameras_; the pair is copied out so it is used after
// withCamera returns, and it stays empty unless the callback passes the group check.
std::optional<dvrCameraPair> dvrServerThread::visibleCamera(int index) {
    std::optional<dvrCameraPair> pair;
    context_.cameras().withCamera(*cameras_[static_cast<std::size_t>(index)], [&](dvrCamera& camera) {
        if (dvrRemoteCameraListing::groupAllows(user_.get(), camera.getSettings()->getInt("group")))
            pair = dvrCameraPair{camera.getBoardId(), camera.getInput()};
    });
    return pair;
}

void dvrServerThread::queueConsoleLine(std::string_view text) {
    // An empty console text is neither queued nor logged.
    if (text.empty())
        return;
    const dvrHTTPCameraTable& cameras = context_.cameras();
    // The gate returns an empty text when the user may run the line, and looks up the group of
    // each camera the line names in the camera table.
    std::string refusal = dvrRemoteConsoleGate::refusal(text, user_.get(), [&cameras](std::string_view name) {
        return dvrRemoteCameraListing::groupOfCamera(cameras, name);
    });
    if (refusal.empty()) {
        dvrConsole* console = dvrConsole::instance();
        if (console && console->post(text))
            return;
        // A line that passed the gate but could not be posted, or found no console, is logged as
        // refused too.
        refusal = "the command queue is full";
    }
    // Only the command word is logged, cut to 64 characters on one line, never the rest of the
    // line.
    std::string word = loggable(P::word(P::splitWords(text), 0));
    logWarning("[SERVER] Refused console command %s of %s from %s: %s.", word.c_str(), user_->login().c_str(),
               peer_.c_str(), refusal.c_str());
}

bool dvrServerThread::handleRequestLine(const std::vector<std::string_view>& words) {
    auto request = P::parseRequestLine(words);
    if (!request) {
        logVerbose("[SERVER] Malformed request line from %s.", peer_.c_str());
        // A header that does not parse ends the connection.
        return false;
    }
    // The body is read in full before any check, so a refused request still leaves the stream at
    // the next line.
    std::string text(static_cast<std::size_t>(request->length), '\0');
    // A text shorter than announced is never run: the stream can no longer be trusted.
    if (request->length > 0 && connection_->receive(text.data(), text.size()) != request->length)
        return false;
    std::string_view first = P::word(P::splitWords(text), 0);
    if (!user_ && !servedWithoutLogin(first))
        return sendResponse(request->id, accessDenied);
    // A negative period means run once now; the connection state is returned because a run may
    // close it, as after the fifth failed login.
    if (request->period < 0) {
        runRequest(request->id, text);
        return connection_->isConnected();
    }
    // At most 256 periodic requests; the 257th is answered with access denied and not queued.
    if (requests_.size() >= maximumRequests)
        return sendResponse(request->id, accessDenied);
    // Periods under 10 ms are raised to 10, so 0 gives 10 ms; the first run is due at once.
    auto period = std::chrono::milliseconds(std::max(request->period, shortestPeriodMilliseconds));
    requests_.push_back({request->id, std::move(text), period, Clock::now()});
    return true;
}

void dvrServerThread::runDueRequests() {
    std::vector<int> finished;
    // Runs may add nothing to the list, but index access keeps this safe if one ever does.
    for (std::size_t i = 0; i < requests_.size() && connection_->isConnected(); ++i) {
        // The time is read anew for each request, since runs before it may take long.
        auto now = Clock::now();
        if (now < requests_[i].due)
            continue;
        Request& request = requests_[i];
        // With period 100 and due 1000, a run at 1050 sets due 1100; after a stall until 1350,
        // 1200 is already past and due becomes 1450.
        request.due += request.period;
        // After a long stall the request runs once, not once per missed period.
        if (request.due <= now)
            request.due = now + request.period;
        const int id = request.id;
        // Id and text are copied so the run does not work through a reference into requests_.
        const std::string text = request.text;
        if (runRequest(id, text) == Outcome::remove)
            finished.push_back(id);
    }
    // Removal waits until after the loop so the indexes above stay valid.
    for (int id : finished)
        removeRequests(id);
}

void dvrServerThread::removeRequests(int id) {
    // Every request with the id goes, including duplicates.
    std::erase_if(requests_, [id](const Request& request) { return request.id == id; });
    auto needed = [this](std::string_view what, std::optional<int> index) {
        return std::any_of(requests_.begin(), requests_.end(), [&](const Request& request) {
            auto words = P::splitWords(request.text);
            // With an index, only a request for that index counts; with none, any request of the
            // word does.
            return P::word(words, 0) == what && (!index || P::number(P::word(words, 1)) == index);
        });
    };
    // A live stream stays while some "getvideo <index>" request remains for it.
    std::erase_if(liveStreams_, [&](const auto& stream) { return !needed("getvideo", stream.first); });
    std::erase_if(recordingStreams_, [&](const auto& stream) { return !needed("getrecording", stream.first); });
    // The view and its seek stay only while a getrecording or gettime request remains; minutelist
    // alone does not keep them.
    if (!needed("getrecording", std::nullopt) && !needed("gettime", std::nullopt)) {
        recordingStreams_.clear();
        pendingSeek_.reset();
        view_.reset();
    }
}

std::string dvrServerThread::liveFrame(int index) {
    // The index was checked against cameras_ by runRequest.
    const auto& camera = cameras_[static_cast<std::size_t>(index)];
    // operator[] inserts an empty stream for a new index; it is rebuilt whenever its entry is not
    // the one listed now.
    LiveStream& stream = liveStreams_[index];
    if (stream.camera != camera)
        stream = {camera, context_.encoderFor(camera.get(), keyFrameRate_, quality_), {}};
    bool allowed = false;
    context_.cameras().withCamera(*camera, [&](dvrCamera& source) {
        if (!dvrRemoteCameraListing::groupAllows(user_.get(), source.getSettings()->getInt("group")))
            return;
        allowed = true;
        stream.encoder->takeNewFrame(source);
    });
    // A camera the user's group may not see gives an empty payload, yet a response is still sent.
    if (!allowed)
        return {};
    // Compressed outside the camera table's lock, so the refresh never waits for it.
    auto frame = stream.encoder->next(stream.viewer);
    return frame ? frame->payload : std::string();
}

std::string dvrServerThread::recordedFrame(int index) {
    auto camera = visibleCamera(index);
    if (!camera || !ensureView())
        return {};
    // The view exists from here on, since ensureView succeeded above.
    RecordingStream& stream = recordingStreams_[index];
    const auto& entry = cameras_[static_cast<std::size_t>(index)];
    if (stream.camera != entry || !stream.encoder)
        stream = {entry, std::make_unique<dvrServerEncoder>(keyFrameRate_, quality_, context_.encoderPool()), {}};
    dvrCamera_viewer* viewer = view_->viewerFor(*camera);
    // No viewer for the camera gives an empty payload.
    if (!viewer)
        return {};
    // The viewer camera lives as long as the view; the view's worker decodes into it.
    stream.encoder->takeNewFrame(*viewer);
    auto frame = stream.encoder->next(stream.viewer);
    return frame ? frame->payload : std::string();
}

std::string dvrServerThread::dayList(std::optional<int> month, std::optional<int> year) {
    // Months and years outside what the index's times can hold have no recorded days.
    if (!month || !year || *month < 1 || *month > 12 || *year < 1970 || *year > 2037)
        return P::dayListPayload({});
    std::vector<dvrCalendarDay> days;
    // The caller opened view_ first, through ensureView.
    view_->daysWithRecordings(*month, *year, days);
    std::vector<int> numbers;
    for (const dvrCalendarDay& day : days)
        numbers.push_back(day.day);
    return P::dayListPayload(numbers);
}

void dvrServerThread::sendRangesLoaded(int id) {
    // Drains every range the view has loaded since the last call; a closed connection or a missing
    // view stops it.
    while (view_ && connection_->isConnected()) {
        auto range = view_->takeRange();
        if (!range)
            return;
        // A stretch the index has since let go (the position moved far) would mark recorded
        // seconds as empty: only what the index still holds is sent.
        const std::int64_t heldStart = view_->indexStart();
        const std::int64_t heldEnd = view_->indexEnd();
        // Range 100..500 with held 300..900 sends 300..500; a range wholly outside the held
        // stretch gives end < start and is skipped.
        const std::int64_t start = std::max(range->start, heldStart);
        const std::int64_t end = std::min(range->end, heldEnd);
        if (end < start)
            continue;
        std::vector<std::int64_t> held;
        view_->timesInRange(start, end, held, nullptr);
        // The protocol carries unsigned 32-bit seconds.
        auto toWire = [](std::int64_t seconds) {
            // Negative seconds are sent as 0 and those beyond the 32-bit range as UINT32_MAX.
            return static_cast<std::uint32_t>(std::clamp<std::int64_t>(seconds, 0, UINT32_MAX));
        };
        std::vector<std::uint32_t> seconds;
        seconds.reserve(held.size());
        for (std::int64_t second : held)
            seconds.push_back(toWire(second));
        auto payload = P::minuteListPayload(toWire(start), toWire(end), toWire(heldStart), toWire(heldEnd), seconds);
        // No payload from the protocol means nothing is sent for that range; a failed send ends
        // the drain.
        if (payload && !sendResponse(id, *payload))
            return;
    }
}

dvrServerThread::Outcome dvrServerThread::runRequest(int id, const std::string& text) {
    auto words = P::splitWords(text);
    std::string_view what = P::word(words, 0);
    // Checked again on every run, since a later failed login resets user_; the refused request is
    // then removed.
    if (!user_ && !servedWithoutLogin(what)) {
        sendResponse(id, accessDenied);
        return Outcome::remove;
    }
    std::string payload;
    if (what == "versioninfo") {
        payload = P::versionPayload();
    } else if (what == "ping") {
        payload = std::to_string(static_cast<std::int64_t>(std::time(nullptr)));
    } else if (what == "login") {
        payload = login(words);
        // While the server stops, a login gets no reply and its request is dropped.
        if (context_.isStopping())
            return Outcome::remove;
    } else if (what == "listcameras") {
        auto listing = dvrRemoteCameraListing::build(context_.cameras(), user_.get());
        // The listing replaces cameras_ as a whole; indexes point into it until the next listing.
        cameras_ = std::move(listing.cameras);
        payload = std::move(listing.payload);
        // Streams of cameras no longer at their index end here.
        auto moved = [this](const auto& stream) {
            return static_cast<std::size_t>(stream.first) >= cameras_.size() ||
                   cameras_[static_cast<std::size_t>(stream.first)] != stream.second.camera;
        };
        std::erase_if(liveStreams_, moved);
        std::erase_if(recordingStreams_, moved);
    } else if (what == "getvideo" || what == "getrecording") {
        auto index = P::number(P::word(words, 1));
        // A camera that went away keeps its index until the next listing, so indexes never shift.
        if (!context_.users().hasRight(what == "getvideo" ? "c_live" : "c_rec") || !index || *index < 0 ||
            static_cast<std::size_t>(*index) >= cameras_.size()) {
            sendResponse(id, accessDenied);
            return Outcome::remove;
        }
        payload = what == "getvideo" ? liveFrame(*index) : recordedFrame(*index);
    } else if (what == "gettime" || what == "getdaylist" || what == "minutelist") {
        if (!context_.users().hasRight("c_rec")) {
            sendResponse(id, accessDenied);
            return Outcome::remove;
        }
        if (what == "minutelist") {
            // The ranges are sent as responses of their own, so the empty reply below is skipped;
            // with no view, nothing is sent.
            sendRangesLoaded(id);
            return Outcome::keep;
        }
        if (what == "gettime") {
            // Left empty when no view exists, and the protocol encodes that case itself.
            std::optional<std::pair<std::int64_t, int>> time;
            if (view_) {
                const dvrView::Position at = view_->position();
                time = std::pair{at.seconds, at.milliseconds};
            }
            payload = P::timePayload(time);
        } else if (ensureView()) {
            payload = dayList(P::number(P::word(words, 1)), P::number(P::word(words, 2)));
        }
    }
    // Unknown words get an empty payload and stay queued.
    sendResponse(id, payload);
    // Checked after the reply, so the fifth failed login is still answered before the close.
    if (loginFailures_ >= maximumLoginFailures) {
        logMessage("[SERVER] Closing the connection with %s after %d failed logins.", peer_.c_str(),
                   loginFailures_);
        connection_->close();
    }
    return Outcome::keep;
}

std::string dvrServerThread::login(const std::vector<std::string_view>& words) {
    std::string_view name = P::word(words, 1);
    std::string_view password = P::word(words, 2);
    // Missing or unparsable values count as 0 and are raised to 1 frame per key and quality 10;
    // "login u p 500 5" gives 300 and 10.
    keyFrameRate_ = std::clamp(P::number(P::word(words, 3)).value_or(0), fewestFramesPerKey, mostFramesPerKey);
    quality_ = std::clamp(P::number(P::word(words, 4)).value_or(0), lowestQuality, highestQuality);

    dvrUserList& users = context_.users();
    const auto self = std::this_thread::get_id();
    // A refused address gets no password check at all.
    const bool refused = context_.logins().isRefused(peer_, Clock::now());
    dvrUserList::UserPointer found = refused ? nullptr : users.findRemoteLoginUser(name, password);
    if (found) {
        users.bindRemoteThread(self, found);
        user_ = found;
        logMessage("[SERVER] User %s logged in from %s.", found->login().c_str(), peer_.c_str());
        return "login successful";
    }
    // A failure also drops any user logged in before on this connection, binding included.
    users.bindRemoteThread(self, nullptr);
    user_.reset();
    ++loginFailures_;
    if (refused)
        logWarning("[SERVER] Login as %s from %s refused: too many failed logins.", loggable(name).c_str(),
                   peer_.c_str());
    else
        logWarning("[SERVER] Failed login as %s from %s.", loggable(name).c_str(), peer_.c_str());
    // The delay comes from the shared login tracker: its longest wait for a refused address, or
    // else what recording this failure yields.
    auto wait = refused ? context_.logins().longestWait() : context_.logins().recordFailure(peer_, Clock::now());
    context_.pause(wait);
    return "login failed";
}

bool dvrServerThread::sendResponse(int id, std::string_view payload) {
    // The header carries the id and the payload's byte count, and both go out in one send; true
    // when the send wrote anything.
    std::string response = P::responseHeader(id, payload.size());
    response += payload;
    return connection_->send(response.data(), response.size()) > 0;
}
