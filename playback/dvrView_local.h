#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "playback/dvrPlaybackStore.h"
#include "playback/dvrView.h"
#include "storage/dvrDB_sqlite.h"

class dvrReadCache;
class dvrViewThread;

// A view of the local recording store: frames and recorded seconds come from the index
// database, records from the page files through the read cache. It has an index connection of
// its own for the day list; its worker has another.
class dvrView_local : public dvrView {
public:
    // The view, enabled, with its worker running unless startWorker is false (tests and tools
    // then call work and activity themselves).
    static std::unique_ptr<dvrView_local> open(dvrPlaybackStore store, Options options, bool startWorker = true);
    ~dvrView_local() override;

    bool loadBefore(std::int64_t time, dvrDB_sql& connection, int kind) override;
    bool loadAfter(std::int64_t time, dvrDB_sql& connection, int kind) override;
    bool daysWithRecordings(int month, int year, std::vector<dvrCalendarDay>& days) override;
    bool seek(std::int64_t seconds, int milliseconds) override;
    void activity() override;

    // The days of a month on which any of the cameras (every camera when none) recorded.
    bool recordedDays(int month, int year, const std::vector<dvrCameraPair>& cameras,
                      std::vector<dvrCalendarDay>& days);
    // The same for the days from first to last (at most ten years of them).
    bool recordedDays(dvrCalendarDay first, dvrCalendarDay last, const std::vector<dvrCameraPair>& cameras,
                      std::vector<dvrCalendarDay>& days);
    // Every camera with recordings in the store, with its first and last recorded second and
    // its frame count, by board ID and input. One pass over the whole index.
    struct StoredCamera {
        dvrCameraPair camera;
        std::int64_t first = 0;
        std::int64_t last = 0;
        std::int64_t frames = 0;
    };
    bool storedCameras(std::vector<StoredCamera>& cameras);
    // Moves the position without snapping or keeping away from the present (exports step
    // through recordings with it).
    void moveTo(Position position);

    const dvrPlaybackStore& store() const { return store_; }
    // The view's own connection, for a caller on the user-interface side that steps the view
    // itself; not used by the worker.
    dvrDB_sqlite& connection() { return *connection_; }
    // The read cache, made on first use; only the thread that runs activity may use it.
    dvrReadCache& readCache();

    void stopWorker();

protected:
    dvrView_local(dvrPlaybackStore store, Options options);
    // Starts the worker of a view made by a kind's own open.
    void startWorkerThread();

private:
    // Runs the frame query ([from, to)) or the seconds query ([from, to]) with the selection.
    void query(dvrDB_sql& connection, int kind, std::int64_t from, std::int64_t to,
               std::vector<dvrFrameDescriptor>& frames, std::vector<std::int64_t>& seconds);
    // Takes a load's result under the lock of its kind and announces it; false when a reset came
    // while the query ran.
    bool keepLoad(int kind, std::uint64_t resets, const std::function<void()>& takeFrames,
                  const std::function<void()>& takeSeconds);
    // Whether seeks snap over gaps: the "view_snap" setting, on without global settings.
    static bool snapSetting();
    // Frames of each camera of the window to its viewer camera, and the read cache for them.
    void deliver(bool everySecond);

    dvrPlaybackStore store_;
    std::mutex connectionLock_;
    std::unique_ptr<dvrDB_sqlite> connection_;
    std::mutex seekLock_;
    std::unique_ptr<dvrReadCache> cache_;
    std::int64_t lastDeliverySecond_ = 0;
    std::unique_ptr<dvrViewThread> worker_;
};
