/*
 * Tests how playback reads recorded frames from page files through dvrReadCache. A store is filled
 * by dvrRecordedStore and opened as a dvrView_local on a test clock. The view is moved to a time
 * and worked so it computes its window of frames, and activity then delivers frames to each
 * camera's viewer. A window lying in one or two page files is read as whole segments, while more
 * page files or a stretch above the cache's byte ceiling fall back to reading frame by frame.
 * Frames whose record disagrees with their index row are skipped with one log line, and a running
 * view must not lose frames recorded alongside it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <thread>
#include <unistd.h>

#include "cameras/image/dvrImage.h"
#include "playback/dvrCamera_viewer.h"
#include "playback/dvrReadCache.h"
#include "playback/dvrStoredFrame.h"
#include "playback/dvrView_local.h"
#include "storage/dvrFileSystem.h"
#include "storage/dvrIndexRow.h"
#include "tests/support/cameras/dvrPsnr.h"
#include "tests/support/core/dvrCapturedLog.h"
#include "tests/support/core/dvrEventually.h"
#include "tests/support/playback/dvrRecordedStore.h"
#include "tests/support/playback/dvrTestClock.h"
#include "tests/support/storage/dvrStorageTestSupport.h"

namespace {

constexpr std::int64_t base = 1700000000;
// Seconds in a day, used to date the store's present well after its recordings.
constexpr std::int64_t day = 86400;

// Large pictures with a key frame every other frame: page files (at least 278,780 bytes) fill
// within seconds.
dvrRecordedStore::Camera camera(int device, int input, int keyInterval = 2) {
    // Pictures of 704 by 576 are large, so the smallest page files fill in a few seconds; a key
    // interval of 1 makes every frame a key frame.
    dvrRecordedStore::Camera made;
    made.pair = {device, input};
    made.width = 704;
    made.height = 576;
    made.keyInterval = keyInterval;
    return made;
}

std::vector<dvrFrameDescriptor> descriptorsOf(const std::vector<dvrIndexRow>& rows) {
    std::vector<dvrFrameDescriptor> frames;
    for (const dvrIndexRow& row : rows) {
        dvrFrameDescriptor frame;
        // Rows that fromRow rejects are left out, so the result may be shorter than the rows.
        if (dvrFrameDescriptor::fromRow(row, frame))
            frames.push_back(frame);
    }
    return frames;
}

class dvrReadCacheTest : public ::testing::Test {
protected:
    std::unique_ptr<dvrView_local> open(const dvrRecordedStore& store, std::int64_t now) {
        // The clock is set before opening, so the view's idea of the present is fixed from its
        // start.
        clock_.setSeconds(now);
        dvrView::Options options;
        options.clock = clock_.function();
        return dvrView_local::open(store.store(), options, false);
    }

    // Plays forward across the time, half a second a step, checking that every camera shows the
    // picture of the frame it should.
    void playAcross(dvrView_local& view, const dvrRecordedStore& store, const std::vector<dvrRecordedStore::Camera>& cameras,
                    std::int64_t time, int speed, const std::string& what) {
        view.setSpeed(speed);
        // Thirteen positions run from three seconds before the time to three seconds after, 500 ms
        // apart. For time T, step -6 gives at = T*1000 - 3000, the position T - 3 s and 0 ms.
        for (int step = -6; step <= 6; ++step) {
            const std::int64_t at = time * 1000 + step * 500;
            view.moveTo({at / 1000, static_cast<int>(at % 1000)});
            // work then activity: the window is computed and the frames around the position
            // delivered before any picture is checked.
            view.work(view.connection());
            view.activity();
            for (const dvrRecordedStore::Camera& each : cameras) {
                dvrCamera_viewer* viewer = view.viewerFor(each.pair);
                // The first frame later than the position is the one shown.
                const dvrRecordedStore::Frame* expected = nullptr;
                // The first frame strictly later than the position is the one expected; at exactly
                // a frame's time, the next frame is expected.
                for (const dvrRecordedStore::Frame& frame : store.framesOf(each.pair))
                    if (frame.time * 1000 + frame.milliseconds > at) {
                        expected = &frame;
                        break;
                    }
                // A failed assertion here returns from this helper only; the calling test carries
                // on.
                ASSERT_NE(expected, nullptr);
                const std::vector<std::uint8_t> picture = dvrRecordedStore::picture(each, expected->picture);
                std::lock_guard<std::recursive_mutex> guard(viewer->imageLock());
                ASSERT_NE(viewer->getImage(), nullptr) << what;
                // A peak signal-to-noise ratio over 30 counts as the same picture after coding.
                EXPECT_GT(dvrPsnr(viewer->getImage()->captureBuffer(), picture.data(), picture.size()), 30.0)
                    << what << " at " << at - time * 1000 << " ms";
            }
        }
    }

    // The page files (drive letter and page) the rows of [from, to) lie in.
    static std::set<std::string> pagesOf(const dvrRecordedStore& store, std::int64_t from, std::int64_t to) {
        std::set<std::string> pages;
        // Reads the whole index on each call; a page is named by drive letter plus page number,
        // such as D0.
        for (const dvrIndexRow& row : readAllRows(store.indexPath()))
            if (row.time >= from && row.time < to)
                pages.insert(row.partition + std::to_string(row.page));
        return pages;
    }

    dvrTestClock clock_{base};
};

TEST_F(dvrReadCacheTest, WindowOverTwoPageFilesIsReadInTwoSegmentsAndShown) {
    dvrRecordedStore::Options options;
    options.pageSize = 0; // the smallest: about six seconds of these cameras
    dvrRecordedStore store(options);
    const std::vector<dvrRecordedStore::Camera> cameras{camera(1, 0), camera(1, 1)};
    // Two cameras record for 20 seconds at 5 frames a second.
    store.record(cameras, base, 20, 5);
    store.close();
    // The first second written to page 1.
    std::int64_t change = 0;
    // The change == 0 test keeps the time of the first page-1 row read.
    for (const dvrIndexRow& row : readAllRows(store.indexPath()))
        if (row.page == 1 && change == 0)
            change = row.time;
    // The change must come some seconds in, so a window around it can hold frames of page 0 as
    // well.
    ASSERT_GT(change, base + 2);
    auto view = open(store, base + 1000);
    view->moveTo({change, 0});
    view->work(view->connection());
    // The window must straddle exactly two page files for this test to mean anything.
    ASSERT_EQ(pagesOf(store, view->windowStart(), view->windowEnd()).size(), 2u);
    view->activity();
    
    // There is one segment per page file, and nothing is read frame by frame.
    EXPECT_EQ(view->readCache().segmentCount(), 2u);
    EXPECT_EQ(view->readCache().singleFrameReads(), 0u);
    playAcross(*view, store, cameras, change, 0, "across the page change");
}

TEST_F(dvrReadCacheTest, StoreThatWrappedIsPlayedAcrossTheWrap) {
    dvrRecordedStore::Options options;
    options.drives = "D\n2\nE\n1\n";
    options.pageSize = 0; // the smallest: a few seconds each
    options.now = base + 10 * day; // old enough to be pruned when their page file is reused
    dvrRecordedStore store(options);
    const std::vector<dvrRecordedStore::Camera> cameras{camera(1, 0)};
    store.record(cameras, base, 22, 10); // the three page files fill in about 17 seconds
    store.close();
    // The last frame of E0 before the writer came back to D0.
    std::int64_t wrap = 0;
    std::string previous;
    // Walking the rows, a D0 row straight after an E0 row marks where the writer came back to D0,
    // and wrap takes that row's time; the last such return wins.
    for (const dvrIndexRow& row : readAllRows(store.indexPath())) {
        const std::string page = row.partition + std::to_string(row.page);
        if (previous == "E0" && page == "D0")
            wrap = row.time;
        previous = page;
    }
    ASSERT_GT(wrap, 0) << "the store did not wrap";
    // The present is ten days on, matching the store's own now.
    auto view = open(store, base + 10 * day);
    view->moveTo({wrap, 0});
    view->work(view->connection());
    // The window holds frames from E0 and from the reused D0, and no other page.
    EXPECT_EQ(pagesOf(store, view->windowStart(), view->windowEnd()), (std::set<std::string>{"D0", "E0"}));
    view->activity();
    EXPECT_EQ(view->readCache().segmentCount(), 2u);
    playAcross(*view, store, cameras, wrap, 0, "across the wrap");
    // Even after playing across, no frame had to be read on its own.
    EXPECT_EQ(view->readCache().singleFrameReads(), 0u);
}

TEST_F(dvrReadCacheTest, WindowOverMorePageFilesIsReadFrameByFrame) {
    dvrRecordedStore::Options options;
    options.drives = "D\n20\n";
    options.pageSize = 0; // the smallest: under two seconds of these cameras
    dvrRecordedStore store(options);
    // Four cameras with every frame a key frame; with small page files, a window of a few seconds
    // spans more than two of them.
    const std::vector<dvrRecordedStore::Camera> cameras{camera(1, 0, 1), camera(1, 1, 1), camera(2, 0, 1), camera(2, 1, 1)};
    store.record(cameras, base, 15, 5);
    store.close();
    auto view = open(store, base + 1000);
    view->moveTo({base + 6, 0});
    view->setSpeed(1);
    view->work(view->connection());
    ASSERT_GT(pagesOf(store, view->windowStart(), view->windowEnd()).size(), 2u);
    view->activity();
    // With more than two page files the cache holds no stretch and reads frames singly, yet every
    // picture must still be right.
    EXPECT_FALSE(view->readCache().holdsStretch());
    EXPECT_GT(view->readCache().singleFrameReads(), 0u);
    playAcross(*view, store, cameras, base + 6, 1, "frame by frame");
}

TEST_F(dvrReadCacheTest, StretchAboveTheCeilingIsRefusedOnceAndReadFrameByFrame) {
    dvrRecordedStore store;
    store.record({camera(1, 0)}, base, 4, 5);
    store.close();
    // Every frame of the four seconds, as the window to load.
    const std::vector<dvrFrameDescriptor> window = descriptorsOf(readAllRows(store.indexPath()));
    struct Case {
        std::uint64_t ceiling;
        bool refused;
    } cases[] = {{20000, true}, {dvrReadCache::defaultCeiling, false}};
    for (const Case& c : cases) {
        dvrCapturedLog log;
        dvrReadCache cache(store.store(), c.ceiling);
        cache.loadStretch(window);
        // Loading twice checks that a refused stretch is reported once, not on every attempt.
        cache.loadStretch(window);
        EXPECT_EQ(cache.holdsStretch(), !c.refused);
        std::size_t told = 0;
        for (const std::string& message : log.messages())
            told += message.find("that is TOO MUCH!") != std::string::npos;
        EXPECT_EQ(told, c.refused ? 1u : 0u) << log.all();
        // Whether the stretch is refused or not, the cache never holds more than its ceiling.
        EXPECT_LE(cache.heldBytes(), c.ceiling);
        for (const dvrFrameDescriptor& frame : window) {
            dvrStoredFrame stored;
            std::string reason;
            // Each frame is still found, from the stretch or by a single read, with its full size.
            EXPECT_TRUE(cache.frameAt(frame, stored, reason)) << reason;
            EXPECT_EQ(stored.dataSize(), frame.bytes);
        }
        // When refused there is one single read per frame of the window; when held, none.
        EXPECT_EQ(cache.singleFrameReads(), c.refused ? window.size() : 0u);
    }
}

TEST_F(dvrReadCacheTest, RecordThatIsNotItsRowsFrameIsSkippedWithOneLogLine) {
    struct Case {
        const char* name;
        std::string change; // SQL on the row, or empty
        bool damageExtensionLength;
        const char* reason;
        std::int64_t moved = 0; // how far the row's position moved
    } cases[] = {
        {"size", "bytes = bytes + 1", false, "size"},
        {"codec", "codec = 'MJPG'", false, "codec"},
        {"time", "milliseconds = milliseconds + 1", false, "milliseconds"},
        {"time in seconds", "time = time + 1", false, "time"},
        {"board", "from_device = 7", false, "board"},
        {"input", "from_input = 3", false, "input"},
        {"position", "phys_offset = phys_offset + 4", false, "", 4},
        {"extension length", "", true, "extension length"},
    };
    // Each case records a fresh store, so damage from one case cannot reach the next.
    for (const Case& c : cases) {
        dvrRecordedStore store;
        store.record({camera(1, 0)}, base, 6, 5);
        store.close();
        const std::vector<dvrIndexRow> rows = readAllRows(store.indexPath());
        const dvrIndexRow& damaged = rows[12]; // base + 2.4
        if (!c.change.empty()) {
            // The row is changed in the index, so it no longer matches the record written in the
            // page file.
            ASSERT_TRUE(runSql(store.indexPath(),
                               "UPDATE Datum SET " + c.change + " WHERE id = " + std::to_string(damaged.key)));
        }
        if (c.damageExtensionLength) {
            // The record itself is damaged instead: two bytes are written at a fixed distance past
            // the row's offset in the first page file of drive D.
            const std::string page = store.settingsDirectory() + "/drives/d/capture/mrd0000.tt";
            int file = ::open(page.c_str(), O_WRONLY);
            const std::uint8_t length[2] = {16, 0};
            ASSERT_EQ(::pwrite(file, length, 2, damaged.offset + 218), 2);
            ::close(file);
        }
        dvrCapturedLog log;
        auto view = open(store, base + 1000);
        view->moveTo({base + 3, 0});
        // Three passes of work and activity meet the damaged frame more than once, yet it must be
        // logged once.
        for (int second = 0; second < 3; ++second) {
            view->work(view->connection());
            view->activity();
            clock_.advance(1000); // a delivery every pass
        }
        std::size_t skipped = 0;
        std::string line;
        // The log line names the row's position on drive D, page 0. In the position case the row
        // points 4 bytes further on, so that is where the skip is reported, and that case's empty
        // reason matches any line.
        const std::string at = " at D:0+" + std::to_string(damaged.offset + c.moved) + ":";
        for (const std::string& message : log.messages())
            if (message.find("Skipped the frame of ") != std::string::npos && message.find(at) != std::string::npos) {
                ++skipped;
                line = message;
            }
        EXPECT_EQ(skipped, 1u) << c.name << ": " << log.all();
        EXPECT_NE(line.find(c.reason), std::string::npos) << c.name << ": " << line;
        std::size_t held = 0;
        for (dvrCamera_viewer* viewer : view->viewers())
            held += viewer->frameStore().size();
        // Every frame of the window but the damaged one reaches a viewer.
        EXPECT_EQ(held, view->windowFrames().size() - 1) << c.name;
    }
}

TEST_F(dvrReadCacheTest, PlayingWhileRecordingLosesNoFrame) {
    dvrRecordedStore::Options options;
    options.batchMilliseconds = 100;
    dvrRecordedStore store(options);
    const std::vector<dvrRecordedStore::Camera> cameras{camera(1, 0), camera(1, 1)};
    // Two cameras record for 20 seconds at 10 frames a second: the 400 rows the final count starts
    // from.
    store.record(cameras, base, 20, 10);
    std::atomic<bool> recording{true};
    std::atomic<int> recorded{0};
    std::thread recorder([&] {
        // Two more cameras keep recording while the view plays and seeks.
        for (int frame = 0; recording && frame < 2000; ++frame) {
            // Frames alternate between inputs 0 and 1 of board 2, two frames at each time. Frames
            // 0 and 1 fall at base + 20 s and 0 ms, 2 and 3 at 100 ms, and frame 20 at base + 21
            // s, so each camera gets 10 frames a second after the recorded 20 seconds.
            store.recordFrame(camera(2, frame % 2), base + 20 + frame / 20, (frame / 2 % 10) * 100);
            ++recorded;
        }
    });
    clock_.setSeconds(base + 60);
    dvrView::Options viewOptions;
    viewOptions.clock = clock_.function();
    // Opened with true, unlike the other tests; seeking starts only once the view reports its data
    // ready.
    auto running = dvrView_local::open(store.store(), viewOptions, true);
    ASSERT_TRUE(eventually([&] { return running->isDataReady(); }));
    for (int seek = 0; seek < 40; ++seek) {
        // Positions spread over base + 2 to base + 16 s with scattered milliseconds: seek 3 goes
        // to base + 5 s, 111 ms.
        running->seek(base + 2 + seek % 15, (seek * 37) % 1000);
        clock_.advance(50);
        running->tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(eventually([&] {
        for (dvrCamera_viewer* viewer : running->viewers())
            if (viewer->shownPictures() > 0)
                return true;
        return false;
    }));
    // The recorder is stopped and the view destroyed before lostFrames is read, so neither is
    // still working on the store.
    recording = false;
    recorder.join();
    running.reset();
    EXPECT_GT(recorded.load(), 0);
    EXPECT_EQ(store.fileSystem()->lostFrames(), 0u);
    store.close();
    // Every frame made, before and during playback, ends up as exactly one index row.
    EXPECT_EQ(readAllRows(store.indexPath()).size(), 400u + static_cast<std::size_t>(recorded.load()));
}

} // namespace
