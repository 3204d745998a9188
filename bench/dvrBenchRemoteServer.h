#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "bench/dvrBenchRecorder.h"
#include "cameras/dvrCamera.h"
#include "cameras/image/dvrImage.h"
#include "net/remote/dvrBoard_server.h"

// A recorder with the simulated capture card's four cameras (Camera_1 to Camera_4) at 25 fps, an
// administrator "admin" with the password "secret" who may log in remotely, and the remote-access
// server on a free loopback port, refreshed every 20 ms as the core's timer would.
class dvrBenchRemoteServer : public dvrBenchRecorder {
public:
    // capture: the cameras capture (otherwise only the server runs); resolution: the cameras'
    // "resolution" setting, empty for the card's own.
    explicit dvrBenchRemoteServer(bool capture, const std::string& resolution = "2") {
        run("addcard xecap Card");
        for (int input = 0; input < 4; ++input) {
            run("addcamera Card " + std::to_string(input) + " " + cameraName(input));
            if (!resolution.empty())
                run("set camera " + cameraName(input) + " resolution int " + resolution);
            run("set camera " + cameraName(input) + " framerate int 25");
        }
        run("adduser admin secret");
        run("addcard server Remote");
        run("set board Remote port int 0");
        run("set board Remote address string 127.0.0.1");
        server_ = dynamic_cast<dvrBoard_server*>(core().findBoard("Remote"));
        if (capture)
            run("start");
        else
            server_->start();
        refresher_ = std::thread([this] {
            while (!stopping_) {
                server_->update();
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~dvrBenchRemoteServer() {
        stopping_ = true;
        refresher_.join();
    }

    static std::string cameraName(int input) { return "Camera_" + std::to_string(input + 1); }
    int port() const { return server_->listeningPort(); }
    dvrBoard_server& server() { return *server_; }
    dvrCamera* camera(int input) { return core().findCamera(cameraName(input)); }
    // Frames the four cameras have handed to the recording store so far.
    std::int64_t recorded() {
        std::int64_t sum = 0;
        for (int input = 0; input < 4; ++input)
            sum += camera(input)->statistics().framesRecorded();
        return sum;
    }
    // Pictures the four cameras have captured so far.
    std::uint64_t captured() {
        std::uint64_t sum = 0;
        for (int input = 0; input < 4; ++input) {
            std::lock_guard<std::recursive_mutex> guard(camera(input)->imageLock());
            if (dvrImage* image = camera(input)->getImage())
                sum += image->frameCounter.load();
        }
        return sum;
    }

private:
    dvrBoard_server* server_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::thread refresher_;
};
