/*
 * Exercises dvrFrameQueue, which copies a frame record and its payload in with add and hands the
 * oldest frame back with take, into a caller buffer of bufferSize bytes or into a vector. The
 * tests check several things: a full queue refuses with false, empty or oversized frames are
 * dropped while add still returns true, large frames share a memory budget, and order survives
 * many trips round the ring. droppedFrames, refusedFrames and count show what add did when its
 * result alone cannot.
 */
#include <gtest/gtest.h>

#include "core/log/dvrMemory.h"
#include "storage/dvrFrameQueue.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

// Ninety-nine adds succeed and the hundredth returns false, so a full queue refuses rather than
// overwriting; a single take then frees exactly one slot.
TEST(dvrFrameQueue, HoldsNinetyNineFramesAndAcceptsAgainAfterATake) {
    dvrFrameQueue queue;
    ASSERT_TRUE(queue.ready());
    dvrTestFrame frame = makeTestFrame(100, 1);
    for (int i = 0; i < 99; ++i)
        ASSERT_TRUE(queue.add(frame.record, frame.data.data(), frame.data.size()));
    EXPECT_FALSE(queue.add(frame.record, frame.data.data(), frame.data.size()));
    EXPECT_EQ(queue.count(), 99u);
    // take writes into this buffer, so it must be at least bufferSize bytes; it is freed with
    // release under the same "test" tag it was allocated with.
    std::uint8_t* buffer = static_cast<std::uint8_t*>(mustAlloc("test", dvrFrameQueue::bufferSize));
    dvrFrameRecord record;
    std::vector<std::uint8_t> large;
    std::size_t size = 0;
    ASSERT_TRUE(queue.take(record, buffer, large, size));
    EXPECT_TRUE(queue.add(frame.record, frame.data.data(), frame.data.size()));
    release("test", buffer);
}

TEST(dvrFrameQueue, DropsEmptyAndOversizedFramesButSaysTrue) {
    dvrFrameQueue queue;
    // Each case pairs a payload size with whether the queue keeps it: zero bytes and anything
    // above largestFrame are dropped, while every size from 1 up to largestFrame is kept.
    struct Case {
        std::size_t size;
        bool kept;
    } cases[] = {{0, false},      {1, true},       {262143, true},
                 {262144, true},  {300000, true},  {dvrFrameQueue::largestFrame, true},
                 {dvrFrameQueue::largestFrame + 1, false}};
    for (const Case& c : cases) {
        dvrTestFrame frame = makeTestFrame(c.size, 1);
        std::size_t before = queue.count();
        // add returns true even for a dropped frame, so only count and droppedFrames tell a drop
        // from a store.
        EXPECT_TRUE(queue.add(frame.record, frame.data.data(), frame.data.size())) << c.size;
        EXPECT_EQ(queue.count(), before + (c.kept ? 1 : 0)) << c.size;
    }
    // Exactly two cases are dropped: size 0 and largestFrame + 1.
    EXPECT_EQ(queue.droppedFrames(), 2u);
}

TEST(dvrFrameQueue, LargeFramesKeepTheirBytesAndTheirMemoryIsBounded) {
    dvrFrameQueue queue;
    std::uint8_t* buffer = static_cast<std::uint8_t*>(mustAlloc("test", dvrFrameQueue::bufferSize));
    std::vector<std::uint8_t> large;
    dvrFrameRecord record;
    std::size_t size = 0;
    // Small and large frames in turn leave in order, each with its own bytes.
    const std::size_t sizes[] = {1000, 3'000'000, 262144, 20, dvrFrameQueue::largestFrame};
    for (std::uint32_t i = 0; i < 5; ++i) {
        dvrTestFrame frame = makeTestFrame(sizes[i], 2000 + i);
        ASSERT_TRUE(queue.add(frame.record, frame.data.data(), frame.data.size()));
    }
    for (std::uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(sizes[i]);
        ASSERT_TRUE(queue.take(record, buffer, large, size));
        // Calling makeTestFrame again with the same arguments rebuilds the expected record and
        // bytes, so the check relies on it being deterministic.
        dvrTestFrame expected = makeTestFrame(sizes[i], 2000 + i);
        EXPECT_EQ(record, expected.record);
        ASSERT_EQ(size, sizes[i]);
        // dataOf locates the payload from buffer, large and size, so the test does not need to
        // know where take put each frame.
        const std::uint8_t* data = dvrFrameQueue::dataOf(buffer, large, size);
        EXPECT_TRUE(std::equal(expected.data.begin(), expected.data.end(), data));
    }
    // Four largest frames fill the large-frame budget: the fifth is refused as by a full queue,
    // small frames still go in, and a take makes room again.
    dvrTestFrame biggest = makeTestFrame(dvrFrameQueue::largestFrame, 1);
    dvrTestFrame small = makeTestFrame(100, 2);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(queue.add(biggest.record, biggest.data.data(), biggest.data.size()));
    std::uint64_t refused = queue.refusedFrames();
    EXPECT_FALSE(queue.add(biggest.record, biggest.data.data(), biggest.data.size()));
    EXPECT_EQ(queue.refusedFrames(), refused + 1);
    // A 100-byte frame still goes in while the large budget is spent, so the budget limits only
    // large frames.
    EXPECT_TRUE(queue.add(small.record, small.data.data(), small.data.size()));
    // The queue was emptied above, so this take removes the first of the four largest frames and
    // returns its share of the budget.
    ASSERT_TRUE(queue.take(record, buffer, large, size));
    EXPECT_TRUE(queue.add(biggest.record, biggest.data.data(), biggest.data.size()));
    release("test", buffer);
}

TEST(dvrFrameQueue, FramesOfSeveralCamerasLeaveInArrivalOrder) {
    dvrFrameQueue queue;
    std::uint8_t* buffer = static_cast<std::uint8_t*>(mustAlloc("test", dvrFrameQueue::bufferSize));
    // Going round the ring many times, swapping buffers, must never mix up data and headers;
    // every round starts one slot further on.
    dvrTestFrame first = makeTestFrame(10, 1);
    ASSERT_TRUE(queue.add(first.record, first.data.data(), first.data.size()));
    for (int round = 0; round < 3; ++round) {
        for (std::uint32_t i = 0; i < 98; ++i) {
            // Sizes run from 50 to 147, and the last two arguments cycle with periods 4 and 3, so
            // a payload paired with the wrong header would show up in the comparison.
            dvrTestFrame frame = makeTestFrame(50 + i, 1000 + i, 0, i % 4, i % 3);
            ASSERT_TRUE(queue.add(frame.record, frame.data.data(), frame.data.size()));
        }
        dvrFrameRecord record;
        std::vector<std::uint8_t> large;
        std::size_t size = 0;
        ASSERT_TRUE(queue.take(record, buffer, large, size)); // the frame left from before
        for (std::uint32_t i = 0; i < 98; ++i) {
            ASSERT_TRUE(queue.take(record, buffer, large, size));
            dvrTestFrame expected = makeTestFrame(50 + i, 1000 + i, 0, i % 4, i % 3);
            EXPECT_EQ(record, expected.record);
            ASSERT_EQ(size, expected.data.size());
            // These payloads stay small, so take is expected to leave them in buffer itself, and
            // they are compared there directly.
            EXPECT_TRUE(std::equal(expected.data.begin(), expected.data.end(), buffer));
            if (i == 97) {
                ASSERT_TRUE(queue.add(first.record, first.data.data(), first.data.size()));
            }
        }
    }
    dvrFrameRecord record;
    std::vector<std::uint8_t> large;
    std::size_t size = 0;
    ASSERT_TRUE(queue.take(record, buffer, large, size));
    // After three rounds only the re-added frame remains, so the second take finds an empty queue
    // and returns false.
    EXPECT_FALSE(queue.take(record, buffer, large, size));
    release("test", buffer);
}

} // namespace
