/*
 * Holds frames in a fixed ring of slots between the capture threads and the writer, all under one
 * mutex. add fills the slot after the newest, take empties the oldest, and waitForFrame lets the
 * writer sleep until add or wake signals the condition variable. Small frames move by swapping
 * preallocated buffers, while large ones move as vectors counted in largeBytes_.
 */
#include "storage/dvrFrameQueue.h"

#include <cstring>
#include <utility>

#include "core/log/dvrMemory.h"

dvrFrameQueue::dvrFrameQueue() {
    ready_ = true;
    for (Slot& slot : slots_) {
        slot.data = static_cast<std::uint8_t*>(mustAlloc("DVR_MAX_COMPRESSED_SIZE", bufferSize));
        if (slot.data == nullptr)
            ready_ = false;
    }
}

dvrFrameQueue::~dvrFrameQueue() {
    for (Slot& slot : slots_)
        release("DVR_MAX_COMPRESSED_SIZE", slot.data);
}

bool dvrFrameQueue::add(const dvrFrameRecord& record, const std::uint8_t* data, std::size_t size) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // This is checked first, so a full queue refuses even a frame that would be dropped. One
        // slot always stays unused, so at most 99 frames wait.
        if (count_ >= capacity) {
            ++refused_;
            return false;
        }
        if (size == 0 || size > largestFrame || data == nullptr || !ready_) {
            // Returning true tells the caller not to retry a frame that can never be stored.
            ++dropped_;
            return true;
        }
        const bool large = size >= bufferSize;
        if (large && largeBytes_ + size > largeBytesLimit) {
            ++refused_;
            return false;
        }
        // This is the slot after the newest: with first_ 98 and count_ 3 it is (98 + 3) % 100 = 1.
        Slot& slot = slots_[(first_ + count_) % slotCount];
        if (large) {
            slot.large.assign(data, data + size);
            largeBytes_ += size;
        } else {
            std::memcpy(slot.data, data, size);
        }
        slot.record = record;
        slot.size = size;
        ++count_;
    }
    arrived_.notify_one();
    return true;
}

bool dvrFrameQueue::take(dvrFrameRecord& record, std::uint8_t*& data, std::vector<std::uint8_t>& large,
                         std::size_t& size) {
    std::lock_guard<std::mutex> guard(lock_);
    // Without a caller buffer there is nothing to swap into the slot, so nothing is taken.
    if (count_ == 0 || data == nullptr)
        return false;
    Slot& oldest = slots_[first_];
    record = oldest.record;
    size = oldest.size;
    if (size >= bufferSize) {
        // The caller's old large buffer goes; the slot keeps none.
        large = std::move(oldest.large);
        oldest.large = std::vector<std::uint8_t>();
        largeBytes_ -= size;
    } else {
        std::swap(data, oldest.data);
    }
    oldest.size = 0;
    first_ = (first_ + 1) % slotCount;
    --count_;
    return true;
}

void dvrFrameQueue::waitForFrame(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    arrived_.wait_for(guard, timeout, [this] { return count_ > 0 || woken_; });
    // This is cleared on every return, so a wake() stays pending only until the next wait ends.
    woken_ = false;
}

void dvrFrameQueue::wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        woken_ = true;
    }
    arrived_.notify_all();
}

std::size_t dvrFrameQueue::count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}

std::uint64_t dvrFrameQueue::droppedFrames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}

std::uint64_t dvrFrameQueue::refusedFrames() const {
    std::lock_guard<std::mutex> guard(lock_);
    return refused_;
}
