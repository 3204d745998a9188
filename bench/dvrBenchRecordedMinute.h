#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "playback/dvrCamera_viewer.h"
#include "playback/dvrView_local.h"
#include "tests/support/playback/dvrRecordedStore.h"

// A minute of one camera at 704 x 576 and 25 fps, a key frame every 10 frames, recorded by the
// real storage, for seek benchmarks.
class dvrBenchRecordedMinute {
public:
    static constexpr std::int64_t first = 1700000000;

    explicit dvrBenchRecordedMinute(dvrCameraPair camera) {
        dvrRecordedStore::Camera recorded;
        recorded.pair = camera;
        recorded.width = 704;
        recorded.height = 576;
        store_.record({recorded}, first, 60, 25);
        store_.close();
    }
    dvrPlaybackStore store() const { return store_.store(); }

    // Seconds from a seek of the local view to its viewer camera showing the second sought.
    static double seekLocally(dvrView_local& view, dvrCameraPair camera, std::int64_t second) {
        const auto begin = std::chrono::steady_clock::now();
        // Before the view's first step its index is empty and a seek waits.
        while (!view.seek(second, 0))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        while (view.viewerFor(camera)->lastShownMilliseconds() != second * 1000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }

private:
    dvrRecordedStore store_;
};
