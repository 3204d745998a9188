#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "cameras/capture/dvrFrameRecord.h"
#include "storage/dvrStoredRecord.h"

// Frames waiting for the writer. Capture threads copy one frame in under a short lock and never
// wait for a disk; the writer takes the oldest. The data buffers are allocated once and only
// change hands: the slots form a ring, and taking a frame swaps the writer's buffer with the
// slot's, so neither the queue nor the frame data is copied.
//
// Frames of bufferSize bytes up to largestFrame (stream cameras' key frames) get a buffer of their
// own, which the writer takes over and frees; all of them together hold at most largeBytesLimit,
// beyond which the queue refuses them as full. So the queue never holds more than
// slotCount x bufferSize + largeBytesLimit bytes of frame data.
class dvrFrameQueue {
public:
    static constexpr std::size_t slotCount = 100;
    static constexpr std::size_t capacity = slotCount - 1;
    // Size of every data buffer ("DVR_MAX_COMPRESSED_SIZE"); frames must be shorter.
    static constexpr std::size_t bufferSize = 262144;
    static constexpr std::size_t largestFrame = dvrStoredRecord::largestStreamFrameBytes;
    static constexpr std::size_t largeBytesLimit = 16u * 1024u * 1024u;

    // Allocates the buffers; ready() is false when memory was short.
    dvrFrameQueue();
    ~dvrFrameQueue();
    dvrFrameQueue(const dvrFrameQueue&) = delete;
    dvrFrameQueue& operator=(const dvrFrameQueue&) = delete;

    bool ready() const { return ready_; }

    // False when the queue is full (the caller may try again). A frame without data or with
    // more than largestFrame bytes is dropped, and true is returned.
    bool add(const dvrFrameRecord& record, const std::uint8_t* data, std::size_t size);
    // Hands the oldest frame to the caller: its record, and its data: a frame shorter than
    // bufferSize in data, whose buffer is exchanged for the caller's (a buffer of bufferSize bytes
    // from mustAlloc); a larger one in large, which it replaces. False when the queue is empty.
    bool take(dvrFrameRecord& record, std::uint8_t*& data, std::vector<std::uint8_t>& large, std::size_t& size);
    // The bytes of a frame take handed over.
    static const std::uint8_t* dataOf(const std::uint8_t* data, const std::vector<std::uint8_t>& large,
                                      std::size_t size) {
        return size >= bufferSize ? large.data() : data;
    }
    // Waits until a frame is queued, wake() is called or the time is up.
    void waitForFrame(std::chrono::milliseconds timeout);
    void wake();
    std::size_t count() const;
    // Frames dropped because they were empty or too large.
    std::uint64_t droppedFrames() const;
    // Frames refused because the queue was full.
    std::uint64_t refusedFrames() const;

private:
    struct Slot {
        dvrFrameRecord record;
        std::size_t size = 0;
        std::uint8_t* data = nullptr;
        std::vector<std::uint8_t> large; // a frame of bufferSize bytes or more
    };

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::array<Slot, slotCount> slots_{};
    std::size_t first_ = 0; // the oldest frame's slot
    std::size_t count_ = 0;
    std::size_t largeBytes_ = 0;
    std::uint64_t dropped_ = 0;
    std::uint64_t refused_ = 0;
    bool woken_ = false;
    bool ready_ = false;
};
