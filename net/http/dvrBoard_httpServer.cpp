#include "net/http/dvrBoard_httpServer.h"

#include <algorithm>

#include "core/console/dvrCommand.h"
#include "core/language/dvrTranslation.h"
#include "core/settings/dvrSettingSet.h"
#include "core/text/dvrText.h"
#include "net/http/dvrHTTPServer.h"
#include "net/http/dvrHTTPTrace.h"

namespace {
std::string translated(const char* text) { return dvrTranslation::translate(text); }
} // namespace

dvrBoard_httpServer::dvrBoard_httpServer(CameraSource cameras, std::filesystem::path pageDirectory)
    : cameraSource_(std::move(cameras)), files_(std::move(pageDirectory)),
      handler_(cameras_, files_, pictureMemory_, &statusPages_) {
    dvrSettingSet* settings = getSettings();
    settings->addSetting("port", translated("Server port"), dvrSettingKind::text, dvrSettingFlag::savedAsInt);
    settings->addSetting("maxthreads", translated("Max. number of threads"), dvrSettingKind::slider,
                         dvrSettingFlag::savedAsInt, 1, maximumWorkers);
    settings->addSetting("reset", translated("Reset server"), dvrSettingKind::button,
                         dvrSettingFlag::savedAsInt | dvrSettingFlag::neverSaved);
    settings->addSetting("address", translated("Listen address"),
                         translated("The address on which the server takes connections, for instance 127.0.0.1 "
                                    "for this computer only. Empty: every address of the computer."),
                         dvrSettingKind::text, dvrSettingFlag::savedAsText);
    settings->addSetting("statusjson", translated("Status page"),
                         translated("Answer /status.json: the boards, cameras (those of access group 0) and "
                                    "storage as JSON, for anyone who can reach the server."),
                         dvrSettingKind::checkBox, dvrSettingFlag::savedAsInt);
    settings->addSetting("metrics", translated("Metrics for monitoring"),
                         translated("Answer /metrics: the same figures for Prometheus and other monitoring "
                                    "systems, for anyone who can reach the server."),
                         dvrSettingKind::checkBox, dvrSettingFlag::savedAsInt);
    settings->setInt("port", defaultPort);
    settings->setInt("maxthreads", maximumWorkers);
    settings->setInt("statusjson", 1);
    settings->setInt("metrics", 1);
}

void dvrBoard_httpServer::applyStatusSwitches() {
    dvrSettingSet* settings = getSettings();
    statusPages_.enable(settings->getInt("statusjson") != 0, settings->getInt("metrics") != 0);
}

dvrBoard_httpServer::~dvrBoard_httpServer() {
    stop();
    detachObject();
}

bool dvrBoard_httpServer::start() {
    std::lock_guard<std::recursive_mutex> guard(serverLock_);
    dvrHTTPTrace::line("init");
    server_.reset();
    update();
    applyStatusSwitches();
    dvrSettingSet* settings = getSettings();
    int workers = std::clamp(settings->getInt("maxthreads"), 1, maximumWorkers);
    server_ = std::make_unique<dvrHTTPServer>(settings->getText("address"), settings->getInt("port"), workers,
                                              handler_);
    dvrBoard::start();
    dvrHTTPTrace::line("accepter käynnistetty, init loppuu");
    return true;
}

bool dvrBoard_httpServer::stop() {
    std::lock_guard<std::recursive_mutex> guard(serverLock_);
    server_.reset();
    dvrBoard::stop();
    return true;
}

void dvrBoard_httpServer::update() {
    if (cameraSource_)
        cameras_.refresh(cameraSource_());
}

int dvrBoard_httpServer::applySet(const dvrCommand& command) {
    dvrBoard::applySet(command);
    applyStatusSwitches();
    if (dvrText::equalsIgnoringCase(command.argument(2), "reset") &&
        dvrText::equalsIgnoringCase(command.argument(3), "int")) {
        stop();
        start();
    }
    return 1;
}

int dvrBoard_httpServer::listeningPort() const {
    std::lock_guard<std::recursive_mutex> guard(serverLock_);
    return server_ ? server_->boundPort() : 0;
}

int dvrBoard_httpServer::workerCount() const {
    std::lock_guard<std::recursive_mutex> guard(serverLock_);
    return server_ ? server_->workerCount() : 0;
}

int dvrBoard_httpServer::connectionCount() const {
    std::lock_guard<std::recursive_mutex> guard(serverLock_);
    return server_ ? server_->connectionCount() : 0;
}
