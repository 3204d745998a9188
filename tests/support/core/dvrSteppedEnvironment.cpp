/*
 * Turns the watchdog's waits into steps the test grants. Each wait queues its duration and blocks
 * until that many waits have been granted, then moves the fake clock on by it. step grants one
 * wait and blocks until the next is queued. All state sits under lock_, and both queuing a wait
 * and granting one notify changed_.
 */
#include "tests/support/core/dvrSteppedEnvironment.h"

std::chrono::milliseconds dvrSteppedEnvironment::now() {
    std::lock_guard<std::mutex> guard(lock_);
    return clock_;
}

bool dvrSteppedEnvironment::wait(std::chrono::milliseconds duration, std::stop_token stop) {
    std::unique_lock<std::mutex> guard(lock_);
    waits_.push_back(duration);
    // mine is the wait's 1-based position; the third wait ever gets 3 and passes once granted_
    // reaches 3.
    std::size_t mine = waits_.size();
    changed_.notify_all();
    // A stop request wakes the waiter, which returns false without moving the clock when no grant
    // came first.
    if (!changed_.wait(guard, stop, [&] { return granted_ >= mine; }))
        return false;
    // The waiter moves the clock itself, so now() changes only after the thread has woken; the
    // clock starts at 1000000 ms.
    clock_ += duration;
    return !stop.stop_requested();
}

void dvrSteppedEnvironment::killOwnProcess() {
    std::lock_guard<std::mutex> guard(lock_);
    ++kills_;
}

bool dvrSteppedEnvironment::awaitWaiting() {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, patience, [&] { return waits_.size() > granted_; });
}

bool dvrSteppedEnvironment::step() {
    std::unique_lock<std::mutex> guard(lock_);
    // The condition means a queued wait has not been granted yet.
    if (!changed_.wait_for(guard, patience, [&] { return waits_.size() > granted_; }))
        return false;
    ++granted_;
    changed_.notify_all();
    // True once a further wait is queued, that is, the thread has run one cycle and sits in its
    // next wait.
    return changed_.wait_for(guard, patience, [&] { return waits_.size() > granted_; });
}

void dvrSteppedEnvironment::advance(std::chrono::milliseconds duration) {
    std::lock_guard<std::mutex> guard(lock_);
    clock_ += duration;
}

std::chrono::milliseconds dvrSteppedEnvironment::lastWait() const {
    std::lock_guard<std::mutex> guard(lock_);
    return waits_.empty() ? std::chrono::milliseconds(0) : waits_.back();
}

int dvrSteppedEnvironment::kills() const {
    std::lock_guard<std::mutex> guard(lock_);
    return kills_;
}
