#pragma once

#include "net/status/dvrRecorderStatus.h"

class dvrCore;

// Gathers the recorder's status on the main thread from the core's boards and cameras and the
// recording store. It reads only figures that are kept as they change (atomic counters, the
// settings' values), so it never waits for a camera's picture or codec, a disk or the index.
class dvrStatusGatherer {
public:
    // A camera counts as sending pictures while its newest one is at most this old.
    static constexpr int pictureAgeMilliseconds = 5000;

    static dvrRecorderStatus gather(dvrCore& core);
};
