/*
 * Links a board to a remote server over a command connection and a real-time connection, and turns
 * the server's camera list into proxy cameras. Connect, reconnect, disconnect and lost work runs
 * on one worker thread, which ask and update start under workLock_. Reader threads deliver answers
 * through responseReceived to the handlers that sendRequest registered, giving the chain
 * versionReceived, loginAnswered, then pingAnswered and cameraListReceived. Readers only set flags
 * or park a listing. update turns these into work, counts down silence for keep-alive pings, and
 * applies listings and proxy status on its own thread.
 */
#include "net/remote/dvrBoard_client.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include "cameras/dvrCameraContainer.h"
#include "core/console/dvrCommand.h"
#include "core/language/dvrTranslatedMessage.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "core/users/dvrPasswordScrambler.h"
#include "net/remote/dvrCamera_client.h"
#include "net/remote/dvrRemoteProtocol.h"
#include "net/remote/dvrResponseHandler_cameraList.h"
#include "net/remote/dvrResponseHandler_login.h"
#include "net/remote/dvrResponseHandler_ping.h"
#include "net/remote/dvrResponseHandler_versioninfo.h"
#include "net/remote/dvrView_remote.h"
#include "net/transport/dvrNetworkClient.h"

namespace {

std::string translated(const char* text) { return dvrTranslation::translate(text); }

// Number of custom command slots; each has a run button, a command text and a label setting.
constexpr int customCommands = 8;
// Clocks this far apart are worth a message.
constexpr double clockDifferenceSeconds = 120.0;
// How long closing waits for the server to close after "quit".
constexpr int serverCloseWaitMilliseconds = 1000;

bool is(std::string_view a, std::string_view b) { return dvrText::equalsIgnoringCase(a, b); }

// The login line as the log may show it: the password word masked.
std::string maskedForLog(std::string_view text) {
    auto words = dvrRemoteProtocol::splitWords(text);
    // Only a login line with a password word is rewritten, e.g. "login admin secret 25 50" is
    // shown as "login admin **** 25 50".
    if (dvrRemoteProtocol::word(words, 0) != "login" || words.size() < 3)
        return dvrText::singleLine(text);
    std::string shown = "login " + std::string(words[1]) + " ****";
    for (std::size_t at = 3; at < words.size(); ++at)
        shown += " " + std::string(words[at]);
    return dvrText::singleLine(shown);
}

} // namespace

dvrBoard_client::dvrBoard_client(dvrCameraContainer& cameras)
    : cameras_(cameras), versionHandler_(std::make_shared<dvrResponseHandler_versioninfo>(*this)),
      loginHandler_(std::make_shared<dvrResponseHandler_login>(*this)),
      pingHandler_(std::make_shared<dvrResponseHandler_ping>(*this)),
      listHandler_(std::make_shared<dvrResponseHandler_cameraList>(*this)) {
    using namespace dvrSettingKind;
    dvrSettingSet* s = getSettings();
    s->addSetting("name", translated("Server name"), text, 0x20);
    s->addSetting("host", translated("Server host"), text, 0x20);
    s->addSetting("port", translated("Server port"), text, 0x10);
    s->addSetting("username", translated("Username"), text, 0x20);
    s->addSetting("password", translated("Password"), text, 0x120);
    s->addSetting("keyframerate", translated("Keyframe rate"),
                  translated("This selection affects the required bandwidth and image speed, bigger number means "
                             "faster images."),
                  slider, 0x10, 1, 50);
    s->addSetting("quality", translated("Image quality"), translated("Overall image quality for recompression"),
                  slider, 0x10, 30, 100);
    s->addSetting("bwlimit", translated("Max. Bandwidth (kbps)"), translated("Limits the bandwidth usage if > 0"),
                  text, 0x10);
    s->addSetting("keepalive", translated("Keep connection alive"), checkBox, 0x10);
    s->addSetting("timeout", translated("Connection timeout (s)"), text, 0x10);
    s->addSetting("rt", translated("Client functions"), heading, 0x280);
    s->addSetting("connect", translated("Connect"), button, 0xA90);
    s->addSetting("disconnect", translated("Disconnect"), button, 0xA98);
    s->addSetting("lastmsg", translated("Last message"), text, 0x2A8);
    s->addSetting("rt2", translated("Custom commands"), heading, 0x2200);
    // Run buttons are keyed from 0 but labelled from 1.
    for (int i = 0; i < customCommands; ++i)
        s->addSetting("rt_cmd_" + std::to_string(i),
                      dvrTranslatedMessage::compose("Run command %d", "%d", {std::to_string(i + 1)}), button, 0x2290);
    s->addSetting("", translated("Custom remote commands"), heading, 0x2000);
    for (int i = 0; i < customCommands; ++i) {
        const std::string number = std::to_string(i + 1);
        s->addSetting("cmd_" + std::to_string(i), dvrTranslatedMessage::compose("Command %d", "%d", {number}), text,
                      0x2020);
        s->addSetting("cmd_label_" + std::to_string(i),
                      dvrTranslatedMessage::compose("Command %d label", "%d", {number}), text, 0x2020);
    }
    // The defaults can be set only after the settings exist.
    s->setInt("keyframerate", 25);
    s->setInt("quality", 50);
    s->setInt("timeout", 10);
    // The countdown is taken from the timeout just set.
    resetCountdown();
}

// closing_ makes startWork start nothing new, and the worker is moved out under the lock.
dvrBoard_client::~dvrBoard_client() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> guard(workLock_);
        closing_ = true;
        asked_ = Work::none;
        worker = std::move(worker_);
    }
    // Joined without the lock: the work joins readers, which may be asking for work meanwhile.
    if (worker.joinable())
        worker.join();
    // At this point the server is not waited for.
    closeConnections(false);
    detachObject();
}

void dvrBoard_client::resetCountdown() {
    // The timeout is at least one second, counted in updates: a timeout of 10 gives
    // 10*refreshesPerSecond updates of silence.
    countdown_ = std::max(1, getSettings()->getInt("timeout")) * refreshesPerSecond;
}

void dvrBoard_client::showConnected(bool connected) {
    getSettings()->setFlags("connect", dvrSettingFlag::readOnly, connected);
    getSettings()->setFlags("disconnect", dvrSettingFlag::readOnly, !connected);
}

bool dvrBoard_client::isBusy() const {
    std::lock_guard<std::mutex> guard(workLock_);
    // The client counts as busy while the worker runs or while work is waiting to start.
    return !workDone_ || asked_ != Work::none;
}

std::size_t dvrBoard_client::requestCount() const {
    std::lock_guard<std::mutex> guard(requestLock_);
    return requests_.size();
}

void dvrBoard_client::connectServer() { ask(Work::connect); }

void dvrBoard_client::disconnectServer() { ask(Work::disconnect); }

void dvrBoard_client::ask(Work work) {
    std::lock_guard<std::mutex> guard(workLock_);
    // A later request replaces work that has not started yet, so the latest one wins.
    asked_ = work;
    startWork();
}

// The caller holds workLock_. While a worker runs, the asked work stays in asked_ and a later
// update starts it.
void dvrBoard_client::startWork() {
    if (!workDone_ || closing_)
        return;
    // Finished: the join returns at once.
    if (worker_.joinable())
        worker_.join();
    if (asked_ == Work::none)
        return;
    Work work = asked_;
    asked_ = Work::none;
    workDone_ = false;
    worker_ = std::thread([this, work] {
        runWork(work);
        workDone_ = true;
    });
}

// Reconnect keeps the proxies (reconnecting_ stops applyListing from deleting them) and marks them
// as waiting. Disconnect leaves deleting them to update. Lost closes without waiting and marks
// them as unconnected.
void dvrBoard_client::runWork(Work work) {
    switch (work) {
    case Work::connect:
        reconnecting_ = false;
        closeConnections(true);
        openCommandConnection();
        break;
    case Work::reconnect:
        reconnecting_ = true;
        closeConnections(true);
        proxyStatus_ = dvrCamera::waitingForImage;
        openCommandConnection();
        break;
    case Work::disconnect:
        reconnecting_ = false;
        closeConnections(true);
        deleteProxies_ = true;
        break;
    case Work::lost:
        closeConnections(false);
        proxyStatus_ = dvrCamera::noConnection;
        break;
    case Work::none:
        break;
    }
}

// Login state and the request table are reset before connecting. After success the dispatching
// reader delivers answers, and the versioninfo request starts the version, login, list chain.
bool dvrBoard_client::openCommandConnection() {
    loggedIn_ = false;
    cameraListReceived_ = false;
    pingOutstanding_ = false;
    resetCountdown();
    connecting_ = true;
    {
        // Every connection numbers its requests from 1.
        std::lock_guard<std::mutex> guard(requestLock_);
        requests_.clear();
        nextId_ = 1;
    }
    const std::string host = getSettings()->getText("host");
    const std::string port = std::to_string(getSettings()->getInt("port"));
    auto connection = std::make_shared<dvrNetworkClient>();
    connection->setTimeout(std::max(1, getSettings()->getInt("timeout")) * 1000);
    // Only a result of 1 counts as connected.
    if (connection->connect(dvrNetAddress(host, getSettings()->getInt("port"))) != 1) {
        logMessage("%s", dvrTranslatedMessage::compose("[CLIENT] Host %s could not be contacted.", "%s",
                                                       {dvrText::singleLine(host)})
                             .c_str());
        connecting_ = false;
        return false;
    }
    logMessage("[CLIENT] Opened connection to %s:%s", dvrText::singleLine(host).c_str(), port.c_str());
    showConnected(true);
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        // The connection and its reader are stored together under connectionLock_.
        command_ = connection;
        commandReader_ = std::make_unique<dvrClientThread>(connection, dvrClientThread::Mode::dispatch, listener());
    }
    sendRequest(versionHandler_, "versioninfo", -1);
    return true;
}

// The connections are taken out under the lock and closed without it.
void dvrBoard_client::closeConnections(bool waitForServer) {
    std::shared_ptr<dvrNetwork> command;
    std::unique_ptr<dvrClientThread> commandReader;
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        command = std::move(command_);
        commandReader = std::move(commandReader_);
    }
    connecting_ = false;
    // When nothing was open, only the login flag is cleared and nothing is logged.
    if (!command && !commandReader && !realtime_) {
        loggedIn_ = false;
        return;
    }
    logMessage("%s", translated("[CLIENT] Disconnecting!").c_str());
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        requests_.clear();
    }
    // "quit" lets the server close its side.
    if (command)
        command->sendText("quit\r\n");
    if (commandReader) {
        // The server closes after "quit"; the reader sees it.
        if (waitForServer)
            commandReader->waitForEnd(serverCloseWaitMilliseconds);
        commandReader->stop();
    }
    // The command reader, which opens the real-time connection, has ended.
    std::shared_ptr<dvrNetwork> realtime;
    std::unique_ptr<dvrClientThread> realtimeReader;
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        realtime = std::move(realtime_);
        realtimeReader = std::move(realtimeReader_);
    }
    if (realtime)
        realtime->sendText("quit\r\n");
    if (realtimeReader)
        realtimeReader->stop();
    loggedIn_ = false;
    pingOutstanding_ = false;
    showConnected(false);
}

// The password sent here is the stored form that applySet keeps.
std::string dvrBoard_client::loginLine() {
    dvrSettingSet* s = getSettings();
    return "login " + s->getText("username") + " " + s->getText("password") + " " +
           std::to_string(s->getInt("keyframerate")) + " " + std::to_string(s->getInt("quality"));
}

void dvrBoard_client::versionReceived(std::string_view payload) {
    logVerbose("[CLIENT] Server version: %s", dvrRemoteReplyParser::printableVersion(payload).c_str());
    dvrSettingSet* s = getSettings();
    // Empty credentials are filled with defaultLogin before logging in.
    if (s->getText("username").empty())
        s->setText("username", defaultLogin);
    if (s->getText("password").empty())
        s->setText("password", defaultLogin);
    sendRequest(loginHandler_, loginLine(), -1);
}

void dvrBoard_client::loginAnswered(std::string_view payload) {
    // A refused login asks for disconnect work instead of closing here.
    if (!dvrRemoteReplyParser::loginSucceeded(payload)) {
        logMessage("%s", translated("[CLIENT] Login failed!").c_str());
        connecting_ = false;
        cameraListReceived_ = false;
        ask(Work::disconnect);
        return;
    }
    std::unique_ptr<dvrClientThread> oldReader;
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        oldReader = std::move(realtimeReader_);
        realtime_.reset();
    }
    // The old real-time reader is destroyed outside the lock.
    oldReader.reset();
    auto realtime = std::make_shared<dvrNetworkClient>();
    realtime->setTimeout(std::max(1, getSettings()->getInt("timeout")) * 1000);
    if (realtime->connect(dvrNetAddress(getSettings()->getText("host"), getSettings()->getInt("port"))) == 1) {
        const std::string line = loginLine();
        // The real-time connection logs in with a request frame written directly, using the fixed
        // id realtimeLoginId in the same form sendRequest builds; its reader discards the answers.
        realtime->sendText("\r\nrequest " + std::to_string(realtimeLoginId) + " -1 " + std::to_string(line.size()) +
                           "\r\n" + line);
        std::lock_guard<std::mutex> guard(connectionLock_);
        // Disconnecting has taken the command connection away meanwhile: no new reader then.
        if (command_) {
            realtime_ = realtime;
            realtimeReader_ = std::make_unique<dvrClientThread>(realtime, dvrClientThread::Mode::discard, listener());
        }
    } else {
        logWarning("[CLIENT] The real-time connection to %s could not be opened; dome commands are not sent.",
                   dvrText::singleLine(getSettings()->getText("host")).c_str());
    }
    // Login counts as successful even without a real-time connection; postRealtimeCommand then
    // refuses dome commands.
    loggedIn_ = true;
    connecting_ = false;
    logMessage("%s", translated("[CLIENT] Login successful!").c_str());
    sendRequest(pingHandler_, "ping", -1);
    sendRequest(listHandler_, "listcameras", -1);
}

void dvrBoard_client::pingAnswered(std::string_view payload) {
    // Any ping answer restarts the silence countdown.
    resetCountdown();
    if (auto remote = dvrRemoteReplyParser::pingTime(payload)) {
        const double local =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        // For example, local 1000 s and remote 850 s give 150, which is at least 120, so it is
        // logged.
        const double difference = local - static_cast<double>(*remote);
        if (std::fabs(difference) >= clockDifferenceSeconds)
            logMessage("%s", dvrTranslatedMessage::compose("Local and remote times differ by %.1f seconds!", "%.1f",
                                                           {dvrText::fixed(difference, 1)})
                                 .c_str());
    }
    // With the ping answered, the next countdown sends a new ping instead of reconnecting.
    pingOutstanding_ = false;
}

void dvrBoard_client::cameraListReceived(std::string_view payload) {
    auto listing = dvrRemoteReplyParser::cameraListing(payload);
    if (!listing) {
        logWarning("[CLIENT] The camera list of %s is not readable; it is ignored.",
                   dvrText::singleLine(getSettings()->getText("host")).c_str());
        return;
    }
    std::lock_guard<std::mutex> guard(listingLock_);
    // The listing is parked for update to apply; a newer one replaces one not yet applied.
    pendingListing_ = std::move(*listing);
}

// Returns the request id, or 0 when there is no command connection or sending fails.
int dvrBoard_client::sendRequest(std::shared_ptr<dvrResponseHandler> handler, std::string_view text, int period) {
    std::shared_ptr<dvrNetwork> connection;
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        connection = command_;
    }
    if (!connection)
        return 0;
    int id = 0;
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        // Ids in use are skipped, and 0 is never one; the table is far smaller than the id range.
        id = nextId_;
        // For example, with nextId_ 5 and ids 5 and 6 in use, id becomes 7 and nextId_ 8; at
        // INT_MAX the count wraps to 1.
        while (id <= 0 || requests_.count(id))
            id = id >= INT_MAX || id <= 0 ? 1 : id + 1;
        nextId_ = id >= INT_MAX ? 1 : id + 1;
        // The request is registered before sending, so an answer that arrives at once finds its
        // handler.
        requests_[id] = Request{std::move(handler), std::string(text), period};
    }
    std::string message = "\r\nrequest " + std::to_string(id) + " " + std::to_string(period) + " " +
                          std::to_string(text.size()) + "\r\n";
    message.append(text);
    if (connection->sendText(message) < 0) {
        std::lock_guard<std::mutex> guard(requestLock_);
        // A request that was not sent must not stay in the table.
        requests_.erase(id);
        return 0;
    }
    logVerbose("[CLIENT] Request [request %d %d %zu %s] sent", id, period, text.size(), maskedForLog(text).c_str());
    return id;
}

bool dvrBoard_client::deleteRequest(int id) {
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        // An unknown id returns false without telling the server.
        if (requests_.erase(id) == 0)
            return false;
    }
    std::shared_ptr<dvrNetwork> connection;
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        connection = command_;
    }
    if (connection)
        connection->sendText("delrequest " + std::to_string(id) + " 0\r\n");
    return true;
}

bool dvrBoard_client::sendCommand(std::string_view text) {
    // Sending while logged out only starts a connection, so the command is dropped.
    if (!loggedIn_ && !connecting_) {
        // Commands wait for no connection: this one is not sent, the next ones may be.
        connectServer();
        return false;
    }
    std::shared_ptr<dvrNetwork> connection;
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        connection = command_;
    }
    // Returns true only when bytes were written; commands carry no id and get no handler.
    return connection && connection->sendText("\r\n" + std::string(text) + "\r\n") > 0;
}

bool dvrBoard_client::postRealtimeCommand(std::string_view text) {
    // Returns false when logged out or without a real-time reader.
    if (!loggedIn_)
        return false;
    std::lock_guard<std::mutex> guard(connectionLock_);
    if (!realtimeReader_)
        return false;
    realtimeReader_->postRealtime("\r\n" + std::string(text) + "\r\n");
    return true;
}

// Any line from the server counts as a sign of life.
void dvrBoard_client::lineReceived() { resetCountdown(); }

void dvrBoard_client::responseReceived(int id, std::string_view payload) {
    // The handler runs outside requestLock_, so it can send further requests (sendRequest takes
    // that lock).
    std::shared_ptr<dvrResponseHandler> handler;
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        auto found = requests_.find(id);
        if (found == requests_.end())
            return;
        // Idle periodic requests answer empty; one-off requests end with their answer, empty or not.
        if (found->second.period >= 0 && payload.empty())
            return;
        handler = found->second.handler;
        if (found->second.period < 0)
            requests_.erase(found);
    }
    if (handler)
        handler->handle(payload);
}

void dvrBoard_client::readerEnded(dvrClientThread& thread, bool protocolError) {
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        // Ends of readers that have already been replaced are ignored; only the flag is set, and
        // update decides what follows.
        if (&thread != commandReader_.get() && &thread != realtimeReader_.get())
            return;
    }
    if (protocolError)
        logWarning("[CLIENT] %s sent a response that cannot be read; the connection is closed.",
                   dvrText::singleLine(getSettings()->getText("host")).c_str());
    connectionLost_ = true;
}

void dvrBoard_client::setRemoteView(dvrView_remote* view) {
    std::lock_guard<std::mutex> guard(remoteViewLock_);
    remoteView_ = view;
}

std::optional<std::int64_t> dvrBoard_client::playbackMilliseconds() const {
    std::lock_guard<std::mutex> guard(remoteViewLock_);
    if (!remoteView_)
        return std::nullopt;
    const dvrView::Position at = remoteView_->position();
    // For example, 12 s and 345 ms give 12345; without a remote view the result is empty.
    return at.seconds * 1000 + at.milliseconds;
}

dvrCamera_client* dvrBoard_client::proxyAt(int input) const {
    for (dvrCamera_client* proxy : proxies())
        if (proxy->getInput() == input)
            return proxy;
    return nullptr;
}

// Cameras of this board that are client proxies.
std::vector<dvrCamera_client*> dvrBoard_client::proxies() const {
    std::vector<dvrCamera_client*> found;
    for (dvrCamera* camera : cameras_.camerasOf(this))
        if (auto* proxy = dynamic_cast<dvrCamera_client*>(camera))
            found.push_back(proxy);
    return found;
}

void dvrBoard_client::deleteProxies() {
    for (dvrCamera_client* proxy : proxies())
        cameras_.deleteCamera(proxy);
}

void dvrBoard_client::setProxyStatus(int status) {
    for (dvrCamera_client* proxy : proxies())
        proxy->setStatus(status);
}

void dvrBoard_client::applyListing(const dvrRemoteReplyParser::Listing& listing) {
    // A fresh connection replaces the proxies; a reconnection keeps them and updates them by name.
    if (!reconnecting_)
        deleteProxies();
    int highest = -1;
    for (const auto& entry : listing.cameras)
        highest = std::max(highest, entry.index);
    // The input count only grows: indices 0 and 3 give at least 4.
    inputCount_ = std::max(inputCount_.load(), highest + 1);
    int droppedLines = 0;
    int notMade = 0;
    for (const auto& entry : listing.cameras) {
        // Proxies are matched by board name and index, e.g. "srv" with index 2 gives "srv_2".
        const std::string name = getName() + "_" + std::to_string(entry.index);
        auto find = [&]() -> dvrCamera_client* {
            for (dvrCamera_client* proxy : proxies())
                if (proxy->getName() == name)
                    return proxy;
            return nullptr;
        };
        dvrCamera_client* proxy = find();
        // After a successful add, the new proxy is looked up by the same name.
        if (!proxy && cameras_.addCamera(cameraType, entry.index, name, this))
            proxy = find();
        if (!proxy) {
            ++notMade;
            continue;
        }
        droppedLines += proxy->takeListing(entry);
    }
    // Ignored cameras are the ones the parser skipped plus the proxies that could not be made.
    if (listing.skipped > 0 || droppedLines > 0 || notMade > 0)
        logWarning("[CLIENT] Of the camera list of %s, %lld cameras and %d setting lines were ignored.",
                   dvrText::singleLine(getSettings()->getText("host")).c_str(),
                   static_cast<long long>(listing.skipped + notMade), droppedLines);
    cameraListReceived_ = true;
    reconnecting_ = false;
}

void dvrBoard_client::update() {
    dvrSettingSet* s = getSettings();
    if (s->getText("name").empty())
        s->setText("name", getName());

    // exchange clears the flag, so one lost connection asks for work once.
    if (connectionLost_.exchange(false)) {
        if (s->getInt("keepalive") != 0) {
            reconnecting_ = true;
            ask(Work::reconnect);
        } else {
            ask(Work::lost);
        }
    }
    // Silence is not counted while connect or disconnect work is under way, so a slow
    // reconnection is never asked for again before it has had its chance.
    if (s->getInt("keepalive") != 0 && !isBusy()) {
        int left = countdown_.load();
        // The decrement stops at 0 even while readers reset the countdown at the same time.
        while (left > 0 && !countdown_.compare_exchange_weak(left, left - 1)) {
        }
        if (countdown_ < 1) {
            resetCountdown();
            // The countdown ran out with a ping unanswered or a reconnection unfinished, so the
            // client reconnects; otherwise it pings and waits one more timeout.
            if (pingOutstanding_ || reconnecting_) {
                pingOutstanding_ = false;
                reconnecting_ = true;
                ask(Work::reconnect);
            } else if (loggedIn_) {
                pingOutstanding_ = true;
                sendRequest(pingHandler_, "ping", -1);
            }
        }
    }

    {
        std::lock_guard<std::mutex> guard(workLock_);
        // Work asked while the worker was busy starts here once the worker has finished.
        startWork();
    }

    if (deleteProxies_.exchange(false)) {
        deleteProxies();
        // After a disconnect the input count starts again from zero.
        inputCount_ = 0;
    }
    // exchange(0) takes the status once; 0 means there is nothing to set.
    if (int status = proxyStatus_.exchange(0))
        setProxyStatus(status);
    const auto now = std::chrono::steady_clock::now();
    for (dvrCamera_client* proxy : proxies())
        proxy->keepSnapshotVideo(now);

    std::optional<dvrRemoteReplyParser::Listing> listing;
    {
        std::lock_guard<std::mutex> guard(listingLock_);
        // swap takes the listing and leaves nothing pending; it is applied outside the lock.
        listing.swap(pendingListing_);
    }
    if (listing)
        applyListing(*listing);
}

// Arguments 2, 3 and 4 are key, type and value. The result is 0 only when a password cannot be
// stored.
int dvrBoard_client::applySet(const dvrCommand& command) {
    const std::string& key = command.argument(2);
    const std::string& type = command.argument(3);
    const std::string& value = command.argument(4);
    dvrSettingSet* s = getSettings();
    if (is(key, "password")) {
        // Kept and sent in the form the server stores, never in clear.
        if (value.empty()) {
            s->setText("password", "");
        } else if (auto stored = dvrPasswordScrambler::storedForm(value)) {
            s->setText("password", *stored);
        } else {
            logWarning("[CLIENT] The password of %s is too long; the old one is kept.", getName().c_str());
            return 0;
        }
        return 1;
    }
    // The base class stores the other settings before the actions below run.
    dvrBoard::applySet(command);
    if (is(type, "int")) {
        const int number = dvrText::toInt(value);
        if (is(key, "connect"))
            connectServer();
        else if (is(key, "disconnect"))
            disconnectServer();
        else if (is(key, "autoconnect") && number == 1 && !loggedIn_ && !isBusy())
            connectServer();
    }
    for (int i = 0; i < customCommands; ++i) {
        const std::string index = std::to_string(i);
        if (is(key, "cmd_label_" + index) && !value.empty())
            s->setLabel("rt_cmd_" + index, value);
        // Run button i sends "console" followed by the text of cmd_i.
        if (is(key, "rt_cmd_" + index))
            sendCommand("console " + s->getText("cmd_" + index));
    }
    return 1;
}
