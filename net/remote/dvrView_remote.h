#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <vector>

#include "playback/dvrView.h"

class dvrBoard_client;
class dvrCamera_client;
class dvrResponseHandler_remoteDayList;
class dvrResponseHandler_remoteMinuteList;
class dvrResponseHandler_remoteTimeChange;

// Playback of another recorder's recordings: the remote recorder's own view does the work, this
// one moves it (seek, speed, hold, camera selection) with console lines and learns its position
// ("gettime" every 50 ms) and the seconds it holds ("minutelist" every second) from requests.
class dvrView_remote : public dvrView {
public:
    static constexpr int timePeriodMilliseconds = 50;
    static constexpr int rangePeriodMilliseconds = 1000;
    // Held seconds kept at most; the oldest go first.
    static constexpr std::size_t maximumHeldSeconds = 4 * 86400;

    // Selects every camera of the board and starts the two requests. The board outlives the view.
    explicit dvrView_remote(dvrBoard_client& board, Options options = {});
    ~dvrView_remote() override;

    bool seek(std::int64_t seconds, int milliseconds) override;
    void setHold(bool hold) override;
    void setSpeed(int speed) override;
    bool addCamera(dvrCameraPair camera) override;
    bool removeCamera(dvrCameraPair camera) override;
    bool clearCameras() override;
    // Nothing is loaded here: the remote recorder's view loads.
    bool work(dvrDB_sql&) override { return true; }
    // The held seconds the server reported, within [from, to]; frames are not known here.
    bool timesInRange(std::int64_t from, std::int64_t to, std::vector<std::int64_t>& index,
                      std::vector<std::int64_t>* frames) override;
    // Asks the server and waits for its answer at most the board's "timeout" seconds; no days
    // when none came.
    bool daysWithRecordings(int month, int year, std::vector<dvrCalendarDay>& days) override;
    // The board's proxy camera of the input, switched to playback for the life of the view
    // (its video request asks for recordings); null when the board has no proxy for it. Call it on
    // the thread that adds and removes cameras.
    dvrCamera* cameraFor(dvrCameraPair camera) override;
    // Played cameras whose last frame lies more than activityReach from the position are no
    // longer active. Runs after every time report.
    void activity() override;
    void onNotify(dvrNotifier* notifier, std::uint32_t events) override;
    static constexpr std::int64_t activityReachMilliseconds = 2000;

    // Responses (reader thread).
    void timeReceived(std::string_view payload);
    void minuteListReceived(std::string_view payload);
    void dayListReceived(std::string_view payload);

    // The server's held range of the last time-range response.
    std::int64_t heldStart() const;
    std::int64_t heldEnd() const;

protected:
    // The server plays at the speed it was given and reports its time: between reports the
    // position moves here only, since a "seekto" every tick would restart the server's play.
    void advanceBy(std::int64_t milliseconds) override;

private:
    void sendSelection();

    dvrBoard_client& board_;
    std::shared_ptr<dvrResponseHandler_remoteTimeChange> timeHandler_;
    std::shared_ptr<dvrResponseHandler_remoteMinuteList> rangeHandler_;
    std::shared_ptr<dvrResponseHandler_remoteDayList> dayHandler_;
    int timeRequest_ = 0;
    int rangeRequest_ = 0;

    mutable std::mutex heldLock_;
    std::set<std::int64_t> held_;
    std::int64_t heldStart_ = 0;
    std::int64_t heldEnd_ = 0;

    // The proxies played here, by camera; an entry goes when its proxy is destroyed.
    std::mutex playedLock_;
    std::map<dvrCameraPair, dvrCamera_client*> played_;

    std::mutex dayLock_;
    std::condition_variable dayWake_;
    bool dayPending_ = false;
    std::vector<int> days_;
};
