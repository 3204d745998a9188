/*
 * Keeps per-camera picture slots, tests whether kept bytes and the RGB frame are fresh, and sweeps
 * out stale ones. slot() hands out one shared slot per key and evicts the least recently used key
 * once there are more than maximumSlots. holds and rgbOf accept a kept picture only for the same
 * frame identity and only within unchangedFrameLifetime. dropStale takes every lock with
 * try_to_lock, so it never waits on an encoder or a conversion.
 */
#include "net/http/dvrHTTPPictureCache.h"

#include <algorithm>
#include <malloc.h>

std::shared_ptr<dvrHTTPPictureCache::Slot> dvrHTTPPictureCache::slot(const Key& key) {
    std::lock_guard<std::mutex> guard(lock_);
    Use& use = slots_[key];
    if (!use.slot)
        use.slot = std::make_shared<Slot>();
    use.lastUse = ++uses_;
    std::shared_ptr<Slot> found = use.slot;
    // The slot just used carries the highest counter, so it is never the one evicted; a request
    // that still holds an evicted slot keeps using it through its shared_ptr.
    if (slots_.size() > maximumSlots) {
        auto oldest = std::min_element(slots_.begin(), slots_.end(),
                                       [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
        slots_.erase(oldest);
    }
    return found;
}

bool dvrHTTPPictureCache::holds(const Slot& slot, const dvrCameraFrame::Identity& identity) {
    return slot.bytes && slot.identity == identity &&
           std::chrono::steady_clock::now() - slot.madeAt < unchangedFrameLifetime;
}

void dvrHTTPPictureCache::store(Slot& slot, const dvrCameraFrame::Identity& identity, Bytes bytes) {
    slot.identity = identity;
    slot.madeAt = std::chrono::steady_clock::now();
    // Bytes above maximumKeptBytes still reach the current request through the caller's own
    // pointer but are not kept, so the next request for that frame encodes again.
    slot.bytes = bytes && bytes->size() <= maximumKeptBytes ? std::move(bytes) : nullptr;
}

dvrHTTPPictureCache::BudgetedBytes::~BudgetedBytes() {
    // Capacity is read before the swap frees the buffer; only buffers of at least trimmedSize (4
    // MiB) lead to malloc_trim.
    bool large = bytes.capacity() >= trimmedSize;
    std::vector<std::uint8_t>().swap(bytes);
    if (large)
        malloc_trim(0);
}

dvrHTTPPictureCache::RgbFrame dvrHTTPPictureCache::rgbOf(const dvrCameraFrame::Identity& identity) const {
    return rgb_ && rgb_->identity == identity && std::chrono::steady_clock::now() - rgbMadeAt_ < unchangedFrameLifetime
               ? rgb_
               : nullptr;
}

void dvrHTTPPictureCache::storeRgb(RgbFrame rgb) {
    rgbMadeAt_ = std::chrono::steady_clock::now();
    rgb_ = std::move(rgb);
}

void dvrHTTPPictureCache::dropStale(const Slot* keep) {
    {
        // The mutex is recursive: a thread whose conversion is waiting for memory already holds it
        // and still gets it here, so its own old frame can go; another thread's conversion is
        // skipped.
        std::unique_lock<std::recursive_mutex> converting(rgbLock_, std::try_to_lock);
        if (converting.owns_lock() && rgb_ && std::chrono::steady_clock::now() - rgbMadeAt_ >= unchangedFrameLifetime)
            rgb_.reset();
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [key, use] : slots_) {
        // keep's encodeLock may be held by the caller, so it is not touched; other slots busy
        // encoding fail the try-lock and are left as they are.
        if (use.slot.get() == keep)
            continue;
        std::unique_lock<std::mutex> encoding(use.slot->encodeLock, std::try_to_lock);
        if (encoding.owns_lock() && use.slot->bytes &&
            std::chrono::steady_clock::now() - use.slot->madeAt >= unchangedFrameLifetime)
            use.slot->bytes.reset();
    }
}
