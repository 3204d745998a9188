#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "core/object/dvrNotifier.h"
#include "core/object/dvrObserver.h"
#include "playback/dvrCalendarDay.h"
#include "playback/dvrCameraPair.h"
#include "playback/dvrCameraSelection.h"
#include "playback/dvrFrameWindow.h"
#include "playback/dvrLiveCameras.h"
#include "playback/dvrPlaybackClock.h"
#include "playback/dvrTimeIndex.h"

class dvrCamera;
class dvrCamera_viewer;
class dvrDB_sql;

// A playback source over recordings: a play position (a time), a speed and a set of selected
// cameras. Its worker keeps, around the position, a frame window of frame descriptors (seconds
// wide) and a time index of recorded seconds (a day wide), hands each camera's frames to that
// camera's viewer camera and has it show the position. The user interface moves the position and
// reads the time index. The base holds what every kind of view shares; kinds load from where
// their recordings are.
//
// Locks: the seek lock of a kind comes first, then the working lock, the index lock, the frame
// lock; the selection and viewer locks are taken alone. No lock is held while a load queries.
class dvrView : public dvrObserver, public dvrNotifier {
public:
    // Events announced to observers.
    static constexpr std::uint32_t windowChangedEvent = 64;
    static constexpr std::uint32_t positionChangedEvent = 128;
    // What a load or trim works on.
    enum Kind { frameKind = 0, indexKind = 1 };
    static constexpr std::int64_t startBehind = 120;   // seconds before now at construction
    static constexpr std::int64_t liveEdgeDelay = 10;  // the index is complete up to now minus this
    static constexpr std::int64_t closestToNow = 20;   // a seek never comes closer to now
    static constexpr std::int64_t reachAhead = 8;      // window seconds towards which the position moves
    static constexpr std::int64_t reachBehind = 2;
    static constexpr std::int64_t hysteresis = 2;
    static constexpr std::int64_t indexReach = 43200;  // the time index aims this far on each side
    static constexpr std::int64_t indexChunk = 3600;   // and grows by this much a step
    static constexpr std::int64_t indexKept = 86400;   // and keeps at most this much on each side
    // Rows of the seconds just before the live edge may still be on their way into the index
    // (it commits in batches); loads read this many seconds again.
    static constexpr std::int64_t settleSeconds = 10;

    struct Position {
        std::int64_t seconds = 0;
        int milliseconds = 0;
        bool operator==(const Position&) const = default;
    };
    struct Options {
        dvrPlaybackClock clock = dvrSystemPlaybackClock();
        std::shared_ptr<const dvrLiveCameras> liveCameras = std::make_shared<dvrLiveCameras>();
    };

    explicit dvrView(Options options);
    // Destroys the viewer cameras. A kind whose worker calls back into it stops the worker in
    // its own destructor.
    ~dvrView() override;

    // The available cameras: those of the recorder whose board is not another recorder.
    virtual void listCameras();
    // Loads frames (kind 0) or recorded seconds (kind 1) back or forward to the time.
    virtual bool loadBefore(std::int64_t time, dvrDB_sql& connection, int kind);
    virtual bool loadAfter(std::int64_t time, dvrDB_sql& connection, int kind);
    // Frames before the time, or at and after it, go; seconds before or after it.
    virtual void trimBefore(std::int64_t time, int kind);
    virtual void trimAfter(std::int64_t time, int kind);
    // The viewer camera of a camera, made on first use (named after the live camera, or
    // "device %d, channel %d"); it lives as long as the view.
    virtual dvrCamera_viewer* viewerFor(dvrCameraPair camera);
    // The camera whose picture a camera window shows for a played camera: its viewer camera here;
    // kinds that play elsewhere give the camera that receives those pictures (null for none).
    virtual dvrCamera* cameraFor(dvrCameraPair camera);
    // One worker step: moves the frame window and the time index with the position.
    virtual bool work(dvrDB_sql& connection);
    // Recorded seconds of [from, to] from the index and, when frames is given, the distinct
    // seconds of the frame window in window order.
    virtual bool timesInRange(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& index,
                              std::vector<std::int64_t>* frames);
    virtual bool daysWithRecordings(int month, int year, std::vector<dvrCalendarDay>& days);
    virtual bool seek(std::int64_t seconds, int milliseconds);
    // Advances the position by the time since the last tick times the speed.
    virtual bool tick();
    virtual void setSpeed(int speed);
    // While held, seeks do not snap over gaps (the user drags the timeline).
    virtual void setHold(bool hold);
    virtual bool isIndexEmpty() const;
    // False when the camera is selected already. Changing the selection reloads both windows.
    virtual bool addCamera(dvrCameraPair camera);
    virtual bool selectAllExcept(dvrCameraPair camera);
    virtual bool clearCameras();
    virtual bool removeCamera(dvrCameraPair camera);
    // Whether the time index reaches far enough around the position not to need growing.
    virtual bool indexCoversPosition() const;
    // Delivers frames to the viewer cameras and has them show the position.
    virtual void activity();

    // Adds signed milliseconds to the position and seeks there.
    bool seekBy(std::int64_t milliseconds);
    // Empties the frame window and the time index and clears reset-requested, seek-pending,
    // data-ready and working.
    void reset();

    Position position() const;
    int speed() const { return speed_.load(); }
    bool isHeld() const { return hold_.load(); }
    bool isInGap() const { return inGap_.load(); }
    bool isSeekPending() const { return seekPending_.load(); }
    bool isDataReady() const { return dataReady_.load(); }
    bool isEnabled() const { return enabled_.load(); }
    void setMaskedSearch(bool on) { maskedSearch_ = on; }
    // Set when a masked search found motion; the viewer window clears it.
    bool isFound() const { return found_.load(); }
    void clearFound() { found_ = false; }
    // The live edge of the last worker step (0 before the first).
    std::int64_t liveEdge() const { return liveEdge_.load(); }

    // Copies for the user interface and for tests.
    std::vector<dvrFrameDescriptor> windowFrames() const;
    std::int64_t windowStart() const;
    std::int64_t windowEnd() const;
    std::int64_t indexStart() const;
    std::int64_t indexEnd() const;
    std::vector<dvrCamera_viewer*> viewers() const;
    std::vector<dvrCameraPair> selectedCameras() const;
    std::vector<dvrCameraPair> availableCameras() const;

protected:
    // How a tick moves the position: a seek by the milliseconds played.
    virtual void advanceBy(std::int64_t milliseconds) { seekBy(milliseconds); }
    std::int64_t nowMilliseconds() const { return options_.clock(); }
    std::int64_t nowSeconds() const;
    void setEnabled(bool on) { enabled_ = on; }
    // Moves the position without snapping and announces it.
    void placeAt(Position position);
    // Resets when a reset is requested and no worker step runs; the working lock held.
    void resetIfRequestedLocked();
    // The cameras a load asks for (none: every camera).
    std::vector<dvrCameraPair> loadFilter() const;
    // Makes the cameras of the frame window available and gives each a viewer camera.
    void adoptWindowCameras();
    const dvrLiveCameras& liveCameras() const { return *options_.liveCameras; }

    Options options_;
    mutable std::mutex workingLock_;
    mutable std::mutex indexLock_;
    mutable std::mutex frameLock_;
    mutable std::mutex selectionLock_;
    dvrFrameWindow window_;      // frame lock
    dvrTimeIndex index_;         // index lock
    dvrCameraSelection selection_; // selection lock
    bool working_ = false;       // working lock

    std::atomic<bool> enabled_{false};
    std::atomic<bool> resetRequested_{false};
    std::atomic<bool> dataReady_{false};
    std::atomic<bool> seekPending_{false};
    std::atomic<bool> hold_{false};
    std::atomic<bool> inGap_{false};
    std::atomic<bool> maskedSearch_{false};
    std::atomic<bool> found_{false};
    std::atomic<int> speed_{0};
    std::atomic<std::int64_t> position_{0}; // milliseconds since 1970
    std::atomic<std::int64_t> liveEdge_{0};
    // Wall-clock milliseconds of the last tick; 0 before the first. The worker and the user
    // interface both write it.
    std::atomic<std::int64_t> tickReference_{0};
    // Set by every change of the frame window; the worker delivers frames when it sees it.
    std::atomic<bool> windowChanged_{false};
    // Counts resets: a load whose query ran across a reset drops what it read.
    std::atomic<std::uint64_t> resets_{0};

private:
    void resetLocked();

    mutable std::mutex viewersLock_;
    std::vector<std::unique_ptr<dvrCamera_viewer>> viewers_;
};
