#pragma once

// A socket on 127.0.0.1 (port 0) that listens and never accepts: connections complete in the
// kernel, and requests sent to it are never answered.
class dvrSilentListener {
public:
    dvrSilentListener();
    ~dvrSilentListener();
    dvrSilentListener(const dvrSilentListener&) = delete;
    dvrSilentListener& operator=(const dvrSilentListener&) = delete;

    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};
