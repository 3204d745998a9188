/*
 * Tests the playback view against a recorded store, with a test clock as its only time source, so
 * time moves only when a test advances it. Worker passes never run by themselves: the fixture runs
 * them through step, so each test decides when the time index and the frame window load. The cases
 * cover how seeking snaps over gaps and keeps 20 s back from the present, and how a seek waits for
 * the index. They also check that the frame window holds each index row of its seconds exactly
 * once, that ticks move the position by elapsed time times speed, how cameras are named and
 * chosen, index growth at the live edge, and local-midnight day lists.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <set>

#include "core/settings/dvrSettingSet.h"
#include "playback/dvrCamera_viewer.h"
#include "playback/dvrView_local.h"
#include "storage/dvrIndexRow.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/playback/dvrRecordedStore.h"
#include "tests/support/playback/dvrTestClock.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

// Fixed start second of every recording; all times in the tests are offsets from it.
constexpr std::int64_t base = 1700000000;
using Position = dvrView::Position;

// Only the device and input pair is set, so every other camera field keeps its default.
dvrRecordedStore::Camera camera(int device, int input) {
    dvrRecordedStore::Camera made;
    made.pair = {device, input};
    return made;
}

class dvrViewTest : public ::testing::Test {
protected:
    // The clock is set before the view opens, because the view takes its first position from it:
    // opened at base + 1000, it starts at base + 880. A null live list leaves the options' own
    // liveCameras in place.
    std::unique_ptr<dvrView_local> open(const dvrRecordedStore& store, std::int64_t now,
                                        std::shared_ptr<const dvrLiveCameras> live = {}) {
        clock_.setSeconds(now);
        dvrView::Options options;
        options.clock = clock_.function();
        if (live)
            options.liveCameras = live;
        return dvrView_local::open(store.store(), options, false);
    }
    // Worker passes, run by the test.
    static void step(dvrView_local& view, int passes = 1) {
        // One pass is a work call followed by activity. Tests that need a load to settle, or the
        // index to reach far back, ask for several passes.
        for (int pass = 0; pass < passes; ++pass) {
            view.work(view.connection());
            view.activity();
        }
    }

    // The frame window holds exactly the index rows of its seconds (of these cameras, or all), each once.
    static void expectWindowMatchesIndex(dvrView_local& view, const std::string& indexPath,
                                         const std::set<dvrCameraPair>& cameras, const std::string& what) {
        // Index rows are counted per key in a multiset, so a frame that sits in the window twice
        // makes held differ from expected instead of hiding in a set. An empty camera set means
        // every camera.
        std::multiset<std::int64_t> expected;
        for (const dvrIndexRow& row : readAllRows(indexPath))
            if (row.time >= view.windowStart() && row.time < view.windowEnd() &&
                (cameras.empty() || cameras.count({row.device, row.input})))
                expected.insert(row.key);
        std::multiset<std::int64_t> held;
        // Starting at 0 lets the first frame pass the order check. After that, instants may repeat
        // but must never fall.
        std::int64_t previous = 0;
        bool inOrder = true;
        for (const dvrFrameDescriptor& frame : view.windowFrames()) {
            held.insert(frame.key);
            inOrder = inOrder && frame.instant() >= previous;
            previous = frame.instant();
        }
        // A window placed where nothing was recorded would match an empty expectation, so an empty
        // one fails as well.
        EXPECT_FALSE(expected.empty()) << what;
        EXPECT_EQ(held, expected) << what << ": window [" << view.windowStart() << ", " << view.windowEnd() << ")";
        EXPECT_TRUE(inOrder) << what;
    }

    // The clock starts at base, but open moves it to the now that each test passes.
    dvrTestClock clock_{base};
};

// Seconds base..base+9 and base+29..base+38 are recorded, with now far ahead. Each case moves to
// from and then seeks, so the direction comes from target against from. From base+19.500 to itself
// there is no direction, and the seconds 9 and 29 are both 10 s from 19, so the earlier wins and
// the seek lands at base+9.999. A forward snap lands on millisecond 0 and a backward one on 999.
TEST_F(dvrViewTest, SeekSnapsOverGapsAndKeepsAwayFromThePresent) {
    dvrRecordedStore store;
    store.record({camera(1, 0)}, base, 10, 5);      // base .. base+9
    store.record({camera(1, 0)}, base + 29, 10, 5); // base+29 .. base+38
    store.close();
    const std::int64_t now = base + 1000;
    auto view = open(store, now);
    step(*view);
    ASSERT_FALSE(view->isIndexEmpty());

    struct Case {
        const char* name;
        bool hold;
        Position from;
        Position target;
        Position expected;
        std::optional<bool> inGap;
    } cases[] = {
        {"forward into a gap: the next recorded second at 0", false, {base + 5, 0}, {base + 15, 300}, {base + 29, 0}, false},
        {"backward into a gap: the previous one at 999", false, {base + 35, 0}, {base + 20, 0}, {base + 9, 999}, false},
        {"a recorded second stays", false, {base + 35, 0}, {base + 3, 250}, {base + 3, 250}, false},
        {"equally near, no direction: the earlier", false, {base + 19, 500}, {base + 19, 500}, {base + 9, 999}, false},
        {"nothing recorded beyond: in the gap", false, {base + 35, 0}, {base + 500, 0}, {base + 500, 0}, true},
        {"nothing recorded before: in the gap", false, {base + 5, 0}, {base - 100, 0}, {base - 100, 0}, true},
        {"held: no snapping", true, {base + 5, 0}, {base + 15, 300}, {base + 15, 300}, std::nullopt},
        {"5 s ago is pulled back to 20 s ago", false, {base + 5, 0}, {now - 5, 0}, {now - 20, 0}, true},
    };
    // Hold is set in every case, so the held case cannot carry into the next one.
    for (const Case& c : cases) {
        view->setHold(c.hold);
        view->moveTo(c.from);
        EXPECT_TRUE(view->seek(c.target.seconds, c.target.milliseconds)) << c.name;
        EXPECT_EQ(view->position(), c.expected)
            << c.name << ": at " << view->position().seconds - base << "." << view->position().milliseconds;
        // The held case has no expected gap state, so that check is skipped for it.
        if (c.inGap) {
            EXPECT_EQ(view->isInGap(), *c.inGap) << c.name;
        }
    }
}

// No pass has run, so the index is empty. The seek fails and leaves the position at now - 120, but
// it is remembered as pending. After one pass the same seek succeeds and clears the pending flag.
TEST_F(dvrViewTest, SeekBeforeTheIndexIsLoadedWaits) {
    dvrRecordedStore store;
    store.record({camera(1, 0)}, base, 5, 5);
    store.close();
    auto view = open(store, base + 1000);
    const Position start = view->position();
    EXPECT_EQ(start, (Position{base + 1000 - 120, 0}));
    EXPECT_FALSE(view->seek(base + 2, 0));
    EXPECT_EQ(view->position(), start);
    EXPECT_TRUE(view->isSeekPending());
    step(*view);
    EXPECT_TRUE(view->seek(base + 2, 0));
    EXPECT_FALSE(view->isSeekPending());
    EXPECT_EQ(view->position(), (Position{base + 2, 0}));
}

// Three cameras over 60 s. Each move is checked after one pass and again after a second pass at
// the same place, so a load that repeats rows, or drops them, shows up as a key count mismatch.
TEST_F(dvrViewTest, FrameWindowHoldsEachFrameOnceAsItMovesAndAfterAReset) {
    dvrRecordedStore store;
    store.record({camera(1, 0), camera(1, 1), camera(2, 0)}, base, 60, 10);
    store.close();
    auto view = open(store, base + 1000);
    view->moveTo({base + 20, 0});
    step(*view);
    expectWindowMatchesIndex(*view, store.indexPath(), {}, "first step");

    struct Move {
        const char* name;
        Position to;
        int speed;
    } moves[] = {
        {"a second on (within the hysteresis)", {base + 21, 0}, 0},
        {"playing forward reaches further ahead", {base + 21, 500}, 1},
        {"five seconds on", {base + 26, 0}, 1},
        {"back again", {base + 18, 0}, 0},
        {"playing backwards reaches further behind", {base + 17, 0}, -1},
        {"a jump far ahead", {base + 50, 0}, 1},
        {"a jump back", {base + 10, 0}, -2},
    };
    for (const Move& move : moves) {
        view->setSpeed(move.speed);
        view->moveTo(move.to);
        step(*view);
        expectWindowMatchesIndex(*view, store.indexPath(), {}, move.name);
        step(*view); // a second pass changes nothing
        expectWindowMatchesIndex(*view, store.indexPath(), {}, std::string(move.name) + ", second pass");
    }

    // A changed selection resets; one step loads the window again, each frame once.
    EXPECT_TRUE(view->addCamera({1, 1}));
    // Adding a camera that is already selected returns false and does not reset the window again.
    EXPECT_FALSE(view->addCamera({1, 1}));
    step(*view);
    expectWindowMatchesIndex(*view, store.indexPath(), {{1, 1}}, "one camera selected");
    view->clearCameras();
    step(*view);
    expectWindowMatchesIndex(*view, store.indexPath(), {}, "selection cleared");
}

// The first tick only marks the moment; the second moves by the time between them times the speed.
// For example, 4 × 250 ms = 1000 ms gives base+21, -2 × 500 ms gives base+19, speed 0 stays put,
// and 1 × 40 ms gives base+20.040.
TEST_F(dvrViewTest, TicksMoveThePositionByElapsedTimeTimesSpeed) {
    dvrRecordedStore store;
    store.record({camera(1, 0)}, base, 60, 5);
    store.close();
    auto view = open(store, base + 1000);
    step(*view);
    struct Case {
        int speed;
        int milliseconds;
        Position expected;
    } cases[] = {{4, 250, {base + 21, 0}}, {-2, 500, {base + 19, 0}}, {0, 1000, {base + 20, 0}}, {1, 40, {base + 20, 40}}};
    for (const Case& c : cases) {
        view->moveTo({base + 20, 0});
        view->setSpeed(c.speed);
        view->tick();
        clock_.advance(c.milliseconds);
        view->tick();
        EXPECT_EQ(view->position(), c.expected) << "speed " << c.speed << " for " << c.milliseconds << " ms";
    }
}

// The live list has a local camera and a remote one, marked true. Before any load, the available
// cameras are just the local live one. After the load, all three recorded cameras are available: a
// listed camera takes its live name, and the others are named by device and channel.
TEST_F(dvrViewTest, EmptySelectionPlaysEveryCameraNamedAfterTheLiveOnes) {
    class Live : public dvrLiveCameras {
    public:
        std::vector<dvrLiveCamera> cameras() const override { return {{{1, 0}, "Entrance", false}, {{9, 9}, "Remote", true}}; }
    };
    dvrRecordedStore store;
    store.record({camera(1, 0), camera(1, 1), camera(2, 3)}, base, 30, 5);
    store.close();
    auto view = open(store, base + 1000, std::make_shared<Live>());
    EXPECT_EQ(view->availableCameras(), (std::vector<dvrCameraPair>{{1, 0}})); // not the remote one
    view->moveTo({base + 10, 0});
    // After two passes every viewer must have shown a picture and have its activity setting at 1.
    step(*view, 2);
    std::map<dvrCameraPair, std::string> names;
    for (dvrCamera_viewer* viewer : view->viewers()) {
        names[viewer->camera()] = viewer->getName();
        EXPECT_GE(viewer->shownPictures(), 1u) << viewer->getName();
        EXPECT_EQ(viewer->getSettings()->getInt("activity"), 1) << viewer->getName();
    }
    EXPECT_EQ(names, (std::map<dvrCameraPair, std::string>{
                         {{1, 0}, "Entrance"}, {{1, 1}, "device 1, channel 1"}, {{2, 3}, "device 2, channel 3"}}));
    EXPECT_EQ(view->availableCameras().size(), 3u);
}

// The store holds camera (7, 0), which the live list lacks. Selecting (1, 0) must keep the window
// to that camera's rows.
TEST_F(dvrViewTest, SelectingEveryListedCameraPlaysOnlyThose) {
    class Live : public dvrLiveCameras {
    public:
        std::vector<dvrLiveCamera> cameras() const override { return {{{1, 0}, "Entrance", false}}; }
    };
    dvrRecordedStore store;
    // The store also holds a camera the recorder no longer has.
    store.record({camera(1, 0), camera(7, 0)}, base, 10, 5);
    store.close();
    auto view = open(store, base + 1000, std::make_shared<Live>());
    EXPECT_TRUE(view->addCamera({1, 0}));
    view->moveTo({base + 5, 0});
    step(*view);
    expectWindowMatchesIndex(*view, store.indexPath(), {{1, 0}}, "the listed camera");
}

// Each round writes three more seconds, plus a row of camera 2 at millisecond 700 of windowEnd -
// 1, a second the window has already loaded. It then advances the clock 3 s and stays 12 s behind
// now. The index start must never move, the index end must follow now - liveEdgeDelay, and the
// window must take up the late row once.
TEST_F(dvrViewTest, NearTheLiveEdgeLoadsGrowWithoutReloadingOrRepeatingAndTakeLateRows) {
    dvrRecordedStore::Options options;
    options.batchMilliseconds = 20;
    dvrRecordedStore store(options);
    std::size_t rows = 0;
    auto recordLive = [&](int device, std::int64_t time, int milliseconds) {
        store.recordFrame(camera(device, 0), time, milliseconds);
        ++rows;
    };
    for (int second = 0; second < 96; ++second)
        for (int half : {0, 500})
            recordLive(1, base + second, half);
    // Recording runs in 20 ms batches, so the test waits until the index file holds every row it
    // wrote.
    ASSERT_TRUE(eventually([&] { return readAllRows(store.indexPath()).size() == rows; }));
    auto view = open(store, base + 100);
    view->moveTo({base + 88, 0}); // twelve seconds before now, as in every round below
    view->setSpeed(1);
    step(*view, 14); // an hour a step, twelve hours back
    ASSERT_TRUE(view->indexCoversPosition());
    const std::int64_t indexStart = view->indexStart();
    for (int round = 0; round < 4; ++round) {
        // Three more seconds, and a frame of another camera that reaches the index only after the
        // window passed its second.
        for (int second = 96 + 3 * round; second < 99 + 3 * round; ++second)
            for (int half : {0, 500})
                recordLive(1, base + second, half);
        recordLive(2, view->windowEnd() - 1, 700);
        ASSERT_TRUE(eventually([&] { return readAllRows(store.indexPath()).size() == rows; }));
        clock_.advance(3000);
        view->moveTo({clock_.seconds() - 12, 0});
        step(*view);
        const std::string what = "round " + std::to_string(round);
        EXPECT_TRUE(view->indexCoversPosition()) << what;
        EXPECT_EQ(view->indexStart(), indexStart) << what << ": the index was loaded again";
        EXPECT_EQ(view->indexEnd(), clock_.seconds() - dvrView::liveEdgeDelay) << what;
        std::vector<std::int64_t> index;
        // Camera 1 has frames in every second, so the index must list each second from base to
        // indexEnd exactly once, with no gap and no repeat.
        view->timesInRange(0, base + 1000, index, nullptr);
        std::vector<std::int64_t> expected;
        for (std::int64_t t = base; t <= view->indexEnd(); ++t)
            expected.push_back(t);
        EXPECT_EQ(index, expected) << what;
        expectWindowMatchesIndex(*view, store.indexPath(), {}, what);
    }
    // A position that ran past the live edge keeps the index it has.
    view->moveTo({clock_.seconds() - 3, 0});
    for (int pass = 0; pass < 3; ++pass) {
        clock_.advance(400);
        step(*view);
        EXPECT_EQ(view->indexStart(), indexStart) << "pass " << pass << ": the index was loaded again";
        EXPECT_TRUE(view->indexCoversPosition()) << pass;
    }
}

// Sets the process's time zone for the lifetime of the object.
class dvrTimeZone {
public:
    // The previous TZ is kept so the destructor can restore it. tzset makes the C library's
    // local-time conversions see the new zone.
    explicit dvrTimeZone(const char* zone) {
        if (const char* previous = std::getenv("TZ"))
            previous_ = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~dvrTimeZone() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was unset, so the destructor removes TZ instead of setting it to an empty
    // value.
    std::optional<std::string> previous_;
};

// In Helsinki the four times fall on three days across the two months. In UTC all four fall in
// March, so April lists nothing. Camera (2, 0) has only the first time, so its March list has only
// the 30th. Month 13 fails.
TEST_F(dvrViewTest, DayListFollowsLocalMidnightsAcrossADaylightSavingChange) {
    dvrRecordedStore store;
    // Local Helsinki times: 30 March 23:30, 31 March 00:10, 31 March 23:50 (a 23-hour day), 1 April 00:05.
    for (std::int64_t time : {1711834200, 1711836600, 1711918200, 1711919100})
        store.recordFrame(camera(1, 0), time, 0);
    store.recordFrame(camera(2, 0), 1711834200, 500);
    store.close();
    auto view = open(store, 1712000000);
    struct Case {
        const char* zone;
        int month;
        std::vector<dvrCameraPair> cameras;
        std::vector<dvrCalendarDay> days;
    } cases[] = {
        {"Europe/Helsinki", 3, {}, {{30, 3, 2024}, {31, 3, 2024}}},
        {"Europe/Helsinki", 4, {}, {{1, 4, 2024}}},
        {"Europe/Helsinki", 3, {{2, 0}}, {{30, 3, 2024}}},
        {"UTC", 3, {}, {{30, 3, 2024}, {31, 3, 2024}}},
        {"UTC", 4, {}, {}},
    };
    for (const Case& c : cases) {
        // Scoped to one case, so TZ is restored before the next zone is set.
        dvrTimeZone zone(c.zone);
        std::vector<dvrCalendarDay> days;
        if (c.cameras.empty())
            EXPECT_TRUE(view->daysWithRecordings(c.month, 2024, days));
        else
            EXPECT_TRUE(view->recordedDays(c.month, 2024, c.cameras, days));
        EXPECT_EQ(days, c.days) << c.zone << " month " << c.month;
    }
    std::vector<dvrCalendarDay> none;
    EXPECT_FALSE(view->daysWithRecordings(13, 2024, none));
}

} // namespace
