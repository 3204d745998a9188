#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devices/dvrBoard.h"
#include "net/http/dvrHTTPCameraTable.h"
#include "net/http/dvrHTTPFileResolver.h"
#include "net/http/dvrHTTPRequestHandler.h"
#include "net/http/dvrHTTPStatusPages.h"
#include "net/picture/dvrPictureMemoryBudget.h"

class dvrCamera;
class dvrHTTPServer;

// The HTTP snapshot server as a board: while started, any client fetches camera pictures
// ("/camera/<n>", JPEG or PNG), the status pages ("/status.json", "/metrics") and the pages of
// the page directory. Settings: "port", "maxthreads" (the number of workers), "reset" (restarts
// the server), "address" (the address to listen on; empty for every interface), "statusjson"
// and "metrics" (each status page on or off).
class dvrBoard_httpServer : public dvrBoard {
public:
    using CameraSource = std::function<std::vector<dvrCamera*>()>;
    static constexpr int defaultPort = 8080;
    static constexpr int maximumWorkers = 16;

    // cameras gives the core's camera list, in its order, on the thread that changes it.
    explicit dvrBoard_httpServer(CameraSource cameras, std::filesystem::path pageDirectory = "html");
    // Where the status pages take the status from.
    void setStatusSource(dvrHTTPStatusPages::Source source) { statusPages_.setSource(std::move(source)); }
    ~dvrBoard_httpServer() override;

    bool isUnique() const override { return true; }
    int getInputCount() const override { return 0; }
    std::string getTypeName() const override { return "httpserver"; }
    bool start() override;
    bool stop() override;
    // Takes the current camera list.
    void update() override;
    int applySet(const dvrCommand& command) override;

    // The port listened on; 0 while stopped or when listening failed.
    int listeningPort() const;
    int workerCount() const;
    // Connections open now (being read, answered or kept for the next request).
    int connectionCount() const;

    // The memory all picture requests together may take: with it, no sequence of requests takes
    // the recorder much more than this above its idle size.
    static constexpr std::size_t pictureMemoryBytes = 208u << 20;

private:
    void applyStatusSwitches();

    CameraSource cameraSource_;
    // Before the cameras: their cached pictures hold parts of it.
    dvrPictureMemoryBudget pictureMemory_{pictureMemoryBytes};
    dvrHTTPCameraTable cameras_;
    dvrHTTPFileResolver files_;
    dvrHTTPStatusPages statusPages_;
    dvrHTTPRequestHandler handler_;
    mutable std::recursive_mutex serverLock_;
    std::unique_ptr<dvrHTTPServer> server_;
};
