/*
 * Limits how many compressions run at once, acting as a counting semaphore shared across camera
 * threads. acquire blocks until inUse_ is below limit_, and release frees one slot and wakes one
 * waiter. The process-wide instance allows one compression per hardware thread.
 */
#include "cameras/capture/dvrCompressionSlots.h"

#include <algorithm>
#include <thread>

dvrCompressionSlots& dvrCompressionSlots::process() {
    // hardware_concurrency may report 0; the max still gives one slot. The local static is created
    // once, even when several threads call it first.
    static dvrCompressionSlots slots(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    return slots;
}

dvrCompressionSlots::dvrCompressionSlots(int slots) : limit_(std::max(1, slots)) {}

void dvrCompressionSlots::acquire() {
    std::unique_lock<std::mutex> guard(lock_);
    freed_.wait(guard, [this] { return inUse_ < limit_; });
    ++inUse_;
}

void dvrCompressionSlots::release() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A release without a matching acquire cannot push the count below zero.
        if (inUse_ > 0)
            --inUse_;
    }
    freed_.notify_one();
}

void dvrCompressionSlots::setLimit(int slots) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        limit_ = std::max(1, slots);
    }
    // Wakes every waiter, since a raised limit may admit several at once. A lowered limit leaves
    // current holders running until they release.
    freed_.notify_all();
}

int dvrCompressionSlots::limit() const {
    std::lock_guard<std::mutex> guard(lock_);
    return limit_;
}

int dvrCompressionSlots::inUse() const {
    std::lock_guard<std::mutex> guard(lock_);
    return inUse_;
}
