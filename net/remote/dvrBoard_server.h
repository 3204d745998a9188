#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/dvrBoard.h"
#include "net/http/dvrHTTPCameraTable.h"
#include "net/remote/dvrRemoteServerContext.h"

class dvrCamera;
class dvrNetworkServer;
class dvrServerThread;
class dvrUserList;

// The remote-access server as a board: other recorders and terminals connect to list cameras,
// watch video and send console lines, each connection served by its own thread. Settings: "port",
// "maxconns" (connections served at once; more are closed at once), "reset" (listens anew) and
// "address" (the address to listen on; empty for every interface).
class dvrBoard_server : public dvrBoard {
public:
    using CameraSource = std::function<std::vector<dvrCamera*>()>;
    static constexpr int defaultPort = 9191;
    static constexpr int fewestConnections = 2;
    static constexpr int mostConnections = 32;

    // cameras gives the core's camera list on the thread that changes it; users are the core's.
    dvrBoard_server(CameraSource cameras, dvrUserList& users);
    ~dvrBoard_server() override;

    bool isUnique() const override { return true; }
    int getInputCount() const override { return 0; }
    std::string getTypeName() const override { return "server"; }
    bool start() override;
    bool stop() override;
    // Takes the camera list, accepts every pending connection and reaps ended ones.
    void update() override;
    int applySet(const dvrCommand& command) override;

    // Tests play their own recordings and shorten the login times; set before start.
    void setViewSource(dvrRemoteServerContext::ViewSource source) { context_.setViewSource(std::move(source)); }
    void setTiming(const dvrRemoteServerContext::Timing& timing) { context_.setTiming(timing); }

    // The port listened on; 0 while not listening.
    int listeningPort() const;
    // Connections being served now.
    int connectionCount() const;

private:
    bool listen();
    void closeConnections();
    void reapConnections();

    CameraSource cameraSource_;
    dvrHTTPCameraTable cameras_;
    dvrRemoteServerContext context_;
    mutable std::recursive_mutex lock_;
    std::unique_ptr<dvrNetworkServer> listener_;
    std::vector<std::unique_ptr<dvrServerThread>> connections_;
};
