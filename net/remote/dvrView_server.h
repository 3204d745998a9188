#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "playback/dvrView_local.h"

// The playback view of one remote connection: a local view that also queues each stretch of
// recorded seconds its time index newly loads, so the connection can send the viewer's timeline
// piece by piece.
class dvrView_server : public dvrView_local {
public:
    // Stretches kept for the connection to take; beyond it the oldest go (a viewer that never
    // asks for them must not make the queue grow).
    static constexpr std::size_t maximumQueuedRanges = 256;
    // Seconds of [start, end], both included.
    struct Range {
        std::int64_t start = 0;
        std::int64_t end = 0;
        bool operator==(const Range&) const = default;
    };

    // The view, enabled, with its worker running unless startWorker is false.
    static std::unique_ptr<dvrView_server> open(dvrPlaybackStore store, Options options, bool startWorker = true);
    // Stops the worker first: it calls the loads of this kind.
    ~dvrView_server() override;

    bool loadBefore(std::int64_t time, dvrDB_sql& connection, int kind) override;
    bool loadAfter(std::int64_t time, dvrDB_sql& connection, int kind) override;

    // The oldest stretch not taken yet.
    std::optional<Range> takeRange();

private:
    dvrView_server(dvrPlaybackStore store, Options options) : dvrView_local(std::move(store), std::move(options)) {}
    void queueRange(Range range);

    std::mutex rangesLock_;
    std::deque<Range> ranges_;
};
