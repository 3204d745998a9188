/*
 * Runs the remote-access server as a board. Each refresh takes the core's camera list, reaps
 * connection threads that have finished, and accepts waiting connections up to the clamped
 * "maxconns" limit; each connection gets a dvrServerThread that shares one context. start clears
 * the context's stopping flag, refreshes, then tries to listen. stop drops the listener before
 * ending connections, so nothing new is accepted while they close. One recursive lock guards the
 * listener and the connection list, and connection threads are stopped and joined outside it.
 */
#include "net/remote/dvrBoard_server.h"

#include <algorithm>

#include "core/console/dvrCommand.h"
#include "core/language/dvrTranslation.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "net/remote/dvrServerThread.h"
#include "net/transport/dvrNetworkServer.h"

namespace {
std::string translated(const char* text) { return dvrTranslation::translate(text); }
// Connections taken in one refresh, so a flood never holds the refresh up for long.
constexpr int mostAcceptsPerRefresh = 64;
} // namespace

// The context is given the member camera table, not the cameras parameter, which cameraSource_ has
// already moved from.
dvrBoard_server::dvrBoard_server(CameraSource cameras, dvrUserList& users)
    : cameraSource_(std::move(cameras)), context_(users, cameras_) {
    dvrSettingSet* settings = getSettings();
    settings->addSetting("port", translated("Server port"), dvrSettingKind::text, dvrSettingFlag::savedAsInt);
    // The slider's range is the same one update clamps the stored value to.
    settings->addSetting("maxconns", translated("Max. connections"), dvrSettingKind::slider,
                         dvrSettingFlag::savedAsInt, fewestConnections, mostConnections);
    // Never saved, so pressing it only triggers applySet and leaves nothing in the saved settings.
    settings->addSetting("reset", translated("Apply settings"), dvrSettingKind::button,
                         dvrSettingFlag::savedAsInt | dvrSettingFlag::neverSaved);
    settings->addSetting("address", translated("Listen address"),
                         translated("The address on which the server takes connections, for instance 127.0.0.1 "
                                    "for this computer only. Empty: every address of the computer."),
                         dvrSettingKind::text, dvrSettingFlag::savedAsText);
    settings->setInt("port", defaultPort);
    settings->setInt("maxconns", mostConnections);
}

// Stopping first ends every connection thread, and those threads use context_, before any member
// is destroyed.
dvrBoard_server::~dvrBoard_server() {
    stop();
    detachObject();
}

bool dvrBoard_server::listen() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The old listener is dropped before the new one binds, so the same port can be bound again;
    // on failure listener_ stays null, listeningPort reports 0 and update accepts nothing.
    listener_.reset();
    dvrSettingSet* settings = getSettings();
    auto listener = std::make_unique<dvrNetworkServer>(dvrNetAddress(settings->getText("address"), settings->getInt("port")));
    // Only a result of 1 counts as listening.
    if (listener->listen() != 1) {
        logError("[SERVER] Cannot listen on port %d.", settings->getInt("port"));
        return false;
    }
    listener_ = std::move(listener);
    return true;
}

bool dvrBoard_server::start() {
    // The flag is cleared before anything else, because closeConnections set it and connection
    // threads would otherwise give up their waits at once.
    context_.setStopping(false);
    // Fills the camera table before the first connection can be accepted.
    update();
    // A port another program holds must not stop the recorder from capturing and recording: the
    // error is logged and "reset" listens again.
    listen();
    dvrBoard::start();
    return true;
}

bool dvrBoard_server::stop() {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Dropped first, so no accept can happen while the connections are being closed.
        listener_.reset();
    }
    closeConnections();
    dvrBoard::stop();
    return true;
}

void dvrBoard_server::closeConnections() {
    context_.setStopping(true);
    std::vector<std::unique_ptr<dvrServerThread>> ending;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // The list is moved out under the lock; stopping and joining happen after it is released,
        // so update and connectionCount do not block on them.
        ending.swap(connections_);
    }
    for (auto& connection : ending)
        connection->stop();
    // Destroying each joins its thread, which every wait gives up at once now.
    ending.clear();
}

void dvrBoard_server::reapConnections() {
    std::vector<std::unique_ptr<dvrServerThread>> ended;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Running connections stay at the front in their order. For example, [A running, B
        // finished, C running] keeps [A, C] and moves B out.
        auto finished = std::stable_partition(connections_.begin(), connections_.end(),
                                              [](const auto& connection) { return !connection->isFinished(); });
        std::move(finished, connections_.end(), std::back_inserter(ended));
        connections_.erase(finished, connections_.end());
    }
    // Their threads have returned: joining them does not wait.
    ended.clear();
}

void dvrBoard_server::update() {
    if (cameraSource_)
        cameras_.refresh(cameraSource_());
    // Reaping comes before the limit check, so connections that have ended free their slots in the
    // same refresh.
    reapConnections();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!listener_)
        return;
    // A stored 50 becomes 32 and a stored 0 becomes 2.
    const int limit = std::clamp(getSettings()->getInt("maxconns"), fewestConnections, mostConnections);
    for (int taken = 0; taken < mostAcceptsPerRefresh; ++taken) {
        std::unique_ptr<dvrNetwork> connection = listener_->accept();
        if (!connection)
            break;
        // Refused connections are accepted and closed, and they count toward the 64 per refresh;
        // the loop goes on, so other waiting ones are also served or refused.
        if (static_cast<int>(connections_.size()) >= limit) {
            logWarning("[SERVER] Refused connection from %s: %d connections are open.",
                       connection->peerAddress().host().c_str(), limit);
            connection->close();
            continue;
        }
        connections_.push_back(std::make_unique<dvrServerThread>(std::move(connection), context_));
    }
}

int dvrBoard_server::applySet(const dvrCommand& command) {
    // The base stores the value first, so listen reads the new port or address.
    dvrBoard::applySet(command);
    const std::string& key = command.argument(2);
    const bool relisten = dvrText::equalsIgnoringCase(key, "reset") || dvrText::equalsIgnoringCase(key, "port") ||
                          dvrText::equalsIgnoringCase(key, "address");
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Listens anew only while a listener exists, so changing the port on a stopped board does not
    // open one.
    if (relisten && listener_)
        listen();
    return 1;
}

int dvrBoard_server::listeningPort() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return listener_ ? listener_->boundPort() : 0;
}

int dvrBoard_server::connectionCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Threads that have finished but are not yet reaped are not counted, so this can be lower than
    // the list's size between refreshes.
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& connection) { return !connection->isFinished(); }));
}
