#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class dvrView;

// The worker of a playback view: with an index connection of its own it runs the view's worker
// step and its activity pass, then rests 50 ms, until it is stopped. Registered with the software
// watchdog while it runs.
class dvrViewThread {
public:
    static constexpr int restMilliseconds = 50;
    static constexpr int watchdogTimeOutSeconds = 200;

    dvrViewThread(dvrView& view, std::string indexPath, bool readOnly);
    // Stops the thread.
    ~dvrViewThread();
    dvrViewThread(const dvrViewThread&) = delete;
    dvrViewThread& operator=(const dvrViewThread&) = delete;

    void start();
    // Wakes the thread and waits for its end.
    void stop();
    // Ends the rest at once: the position moved and the picture should follow without delay.
    void wake();

private:
    void run();

    dvrView& view_;
    std::string indexPath_;
    bool readOnly_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool woken_ = false;
    std::thread thread_;
};
