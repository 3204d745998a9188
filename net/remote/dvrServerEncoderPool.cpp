/*
 * Counting semaphore: a Slot blocks until free_ is positive and takes one, and its destructor
 * returns it and wakes one waiter.
 */
#include "net/remote/dvrServerEncoderPool.h"

dvrServerEncoderPool::Slot::Slot(dvrServerEncoderPool& pool) : pool_(pool) {
    std::unique_lock<std::mutex> guard(pool_.lock_);
    pool_.freed_.wait(guard, [this] { return pool_.free_ > 0; });
    --pool_.free_;
}

dvrServerEncoderPool::Slot::~Slot() {
    {
        std::lock_guard<std::mutex> guard(pool_.lock_);
        ++pool_.free_;
    }
    pool_.freed_.notify_one();
}
