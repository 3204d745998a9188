#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>

#include "cameras/sony/dvrSonyCommandQueue.h"
#include "cameras/sony/dvrSonyConnection.h"
#include "cameras/stream/dvrStreamWorker.h"
#include "devices/network/dvrHttpStream.h"

// Sends a Sony camera's queued commands one after the other, a second after it starts. Each
// answer is read for at most answerTime and answerBytes and thrown away, so an endless or stalled
// answer cannot hold the queue; a command that fails is dropped. stop() ends a request in
// progress at once.
class dvrSonyControlThread {
public:
    static constexpr std::chrono::milliseconds startDelay{1000};
    static constexpr std::chrono::milliseconds answerTime{3000};
    static constexpr std::size_t answerBytes = 64 * 1024;
    static constexpr std::chrono::milliseconds idleWait{200};

    dvrSonyControlThread(dvrSonyCommandQueue& queue, dvrSonyConnection connection);
    ~dvrSonyControlThread();
    dvrSonyControlThread(const dvrSonyControlThread&) = delete;
    dvrSonyControlThread& operator=(const dvrSonyControlThread&) = delete;

    void start();
    void stop();

private:
    void run(std::stop_token stop);

    dvrSonyCommandQueue& queue_;
    const dvrSonyConnection connection_;
    dvrHttpStream http_;
    dvrStreamWorker worker_;
};
