#pragma once

#include <chrono>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "net/picture/dvrCameraFrame.h"
#include "net/picture/dvrPictureMemoryBudget.h"

// The encoded pictures of one camera, one slot per kind of picture (type, size, quality), and the
// camera's frame in RGB that they are made from. A slot is encoded at most once per camera frame;
// requests for the same frame share its bytes. The frame is turned into RGB at most once for all
// kinds together, and only when a picture is asked for. The number of slots is bounded; the least
// recently used one is dropped first. Kept bytes hold their part of the picture memory budget.
class dvrHTTPPictureCache {
public:
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

    // Bytes that hold their part of the memory budget for as long as anyone holds them (the
    // cache, answers on their way).
    struct BudgetedBytes {
        // Large pictures are given back to the system at once, so that freed memory kept by the
        // allocator of one thread or another does not add up beyond the budget.
        static constexpr std::size_t trimmedSize = 4u << 20;
        BudgetedBytes() = default;
        ~BudgetedBytes();
        BudgetedBytes(const BudgetedBytes&) = delete;
        BudgetedBytes& operator=(const BudgetedBytes&) = delete;

        std::vector<std::uint8_t> bytes;
        dvrPictureMemoryBudget::Reservation reservation;
    };

    // A frame in RGB at its own size.
    struct Rgb {
        dvrCameraFrame::Identity identity;
        int width = 0;
        int height = 0;
        BudgetedBytes pixels;
    };
    using RgbFrame = std::shared_ptr<const Rgb>;

    struct Key {
        bool png = false;
        int width = 0;
        int height = 0;
        int quality = 0;
        auto operator<=>(const Key&) const = default;
    };

    // One kind of picture. Hold encodeLock while looking at or replacing the rest.
    struct Slot {
        std::mutex encodeLock;
        dvrCameraFrame::Identity identity;
        std::chrono::steady_clock::time_point madeAt{};
        Bytes bytes;
    };

    static constexpr std::size_t maximumSlots = 16;
    // Pictures above this size are not kept once their requests are answered.
    static constexpr std::size_t maximumKeptBytes = 4u << 20;
    // A frame that does not change is still taken again after this time, so a camera whose
    // counter stands still (or whose new image reuses the old one's place) never shows an old
    // picture for longer.
    static constexpr std::chrono::milliseconds unchangedFrameLifetime{1000};

    std::shared_ptr<Slot> slot(const Key& key);
    // Whether the slot's bytes show the frame with that identity (encodeLock held).
    static bool holds(const Slot& slot, const dvrCameraFrame::Identity& identity);
    // Stores new bytes in the slot (encodeLock held).
    static void store(Slot& slot, const dvrCameraFrame::Identity& identity, Bytes bytes);
    // Hold while looking for the frame in RGB and making it (after a slot's encodeLock, if any),
    // so that two kinds of picture asked for at once share one conversion. Recursive: a
    // conversion waiting for memory lets the stale pictures of every camera go, its own included.
    std::recursive_mutex& rgbLock() { return rgbLock_; }
    // The frame in RGB when it shows the frame with that identity; null otherwise (rgbLock held).
    RgbFrame rgbOf(const dvrCameraFrame::Identity& identity) const;
    // Keeps the frame in RGB for the other kinds of picture (rgbLock held).
    void storeRgb(RgbFrame rgb);
    // Forgets the bytes of every slot too old to be served again, except keep's (whose
    // encodeLock the caller may hold), and the frame in RGB when it is as old; slots busy encoding
    // and a frame being converted are left alone.
    void dropStale(const Slot* keep);

private:
    struct Use {
        std::shared_ptr<Slot> slot;
        std::uint64_t lastUse = 0;
    };

    std::mutex lock_;
    std::map<Key, Use> slots_;
    std::uint64_t uses_ = 0;
    std::recursive_mutex rgbLock_;
    std::chrono::steady_clock::time_point rgbMadeAt_{};
    RgbFrame rgb_;
};
