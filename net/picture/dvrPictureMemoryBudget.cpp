/*
 * Hands out parts of a shared byte budget as move-only reservations and takes bytes back when a
 * reservation shrinks, is released, is moved over or is destroyed. reserve waits on the condition
 * variable under the mutex until enough bytes are free or the wait runs out. giveBack lowers the
 * count and wakes every waiter, so each one tests its own request again.
 */
#include "net/picture/dvrPictureMemoryBudget.h"

#include <utility>

dvrPictureMemoryBudget::Reservation::~Reservation() { release(); }

dvrPictureMemoryBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

dvrPictureMemoryBudget::Reservation& dvrPictureMemoryBudget::Reservation::operator=(Reservation&& other) noexcept {
    if (this != &other) {
        // What this object held goes back before it takes over the other's bytes.
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

void dvrPictureMemoryBudget::Reservation::shrinkTo(std::size_t bytes) {
    if (!budget_ || bytes >= bytes_)
        return;
    budget_->giveBack(bytes_ - bytes);
    bytes_ = bytes;
}

void dvrPictureMemoryBudget::Reservation::release() {
    if (budget_)
        budget_->giveBack(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
}

dvrPictureMemoryBudget::Reservation dvrPictureMemoryBudget::reserve(std::size_t bytes,
                                                                    std::chrono::milliseconds longest) {
    // A request larger than the whole budget could never fit, so it is refused without waiting.
    if (bytes > total_)
        return {};
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate is checked again after every wakeup.
    if (!freed_.wait_for(guard, longest, [&] { return total_ - used_ >= bytes; }))
        return {};
    used_ += bytes;
    return Reservation(this, bytes);
}

std::size_t dvrPictureMemoryBudget::inUse() const {
    std::lock_guard<std::mutex> guard(lock_);
    return used_;
}

void dvrPictureMemoryBudget::giveBack(std::size_t bytes) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        used_ -= bytes;
    }
    // Waiters are woken after the lock is dropped.
    freed_.notify_all();
}
