#include <gtest/gtest.h>

#include "playback/dvrFrameWindow.h"
#include "playback/dvrTimeIndex.h"

namespace {

using Direction = dvrTimeIndex::Direction;

dvrTimeIndex indexOf(std::vector<std::int64_t> seconds) {
    dvrTimeIndex index;
    index.emptyAt(seconds.front());
    index.add(std::move(seconds));
    return index;
}

TEST(dvrTimeIndexTest, HoldsEachSecondOnceInOrderWhateverTheLoadsBring) {
    dvrTimeIndex index;
    index.emptyAt(100);
    // One row per frame of three cameras, not quite in time order; then a load that starts at
    // the second the last one ended with.
    EXPECT_EQ(index.add({100, 100, 101, 100, 102, 101, 102, 102}), 3u);
    EXPECT_EQ(index.add({102, 102, 103, 105}), 2u);
    EXPECT_EQ(index.add({99, 98, 98}), 2u);
    EXPECT_EQ(index.seconds(), (std::vector<std::int64_t>{98, 99, 100, 101, 102, 103, 105}));
}

TEST(dvrTimeIndexTest, NearestSecondTable) {
    const dvrTimeIndex index = indexOf({10, 20, 30, 40});
    struct Case {
        std::int64_t target;
        Direction direction;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {25, Direction::forward, 30},  {25, Direction::backward, 20}, {30, Direction::forward, 30},
        {30, Direction::backward, 30}, {41, Direction::forward, {}},  {9, Direction::backward, {}},
        {24, Direction::none, 20},     {26, Direction::none, 30},     {25, Direction::none, 20}, // equally near: earlier
        {5, Direction::none, 10},      {99, Direction::none, 40},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index.nearest(c.target, c.direction), c.expected)
            << c.target << " direction " << static_cast<int>(c.direction);
}

TEST(dvrTimeIndexTest, TrimsKeepTheirEdge) {
    dvrTimeIndex index = indexOf({10, 20, 30, 40});
    index.setEnd(40);
    index.trimBefore(20);
    index.trimAfter(30);
    EXPECT_EQ(index.seconds(), (std::vector<std::int64_t>{20, 30}));
    EXPECT_EQ(index.start(), 20);
    EXPECT_EQ(index.end(), 30);
    index.trimBefore(50); // beyond the end: nothing left, both edges there
    EXPECT_TRUE(index.seconds().empty());
    EXPECT_EQ(index.start(), 50);
    EXPECT_EQ(index.end(), 50);
}

dvrFrameDescriptor frame(std::int64_t key, std::int64_t time, int milliseconds) {
    dvrFrameDescriptor descriptor;
    descriptor.key = key;
    descriptor.time = time;
    descriptor.milliseconds = milliseconds;
    return descriptor;
}

std::vector<std::int64_t> keys(const dvrFrameWindow& window) {
    std::vector<std::int64_t> result;
    for (const dvrFrameDescriptor& descriptor : window.frames())
        result.push_back(descriptor.key);
    return result;
}

TEST(dvrFrameWindowTest, TrimThenLoadOverTheSameSecondHoldsEachFrameOnce) {
    dvrFrameWindow window;
    window.emptyAt(100);
    window.addAfter({frame(1, 100, 0), frame(3, 101, 0), frame(2, 100, 500), frame(4, 102, 0)}, 100);
    window.setEnd(103);
    EXPECT_EQ(keys(window), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // The end comes back to 102: frames of second 102 go, since a load from 102 brings them again.
    window.trimAfter(102);
    window.addAfter({frame(4, 102, 0), frame(5, 102, 500)}, 102);
    EXPECT_EQ(keys(window), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    // Reading the last seconds again adds only the late row, at its place.
    window.addAfter({frame(3, 101, 0), frame(6, 101, 200), frame(4, 102, 0), frame(5, 102, 500)}, 101);
    EXPECT_EQ(keys(window), (std::vector<std::int64_t>{1, 2, 3, 6, 4, 5}));
    window.addBefore({frame(8, 99, 500), frame(7, 99, 0)});
    EXPECT_EQ(keys(window), (std::vector<std::int64_t>{7, 8, 1, 2, 3, 6, 4, 5}));
}

} // namespace
