#pragma once

#include <memory>
#include <mutex>

#include "net/status/dvrRecorderStatus.h"

// The newest status the main thread gathered, for threads that must answer at once: taking it
// never waits for a camera, a board or the storage, only for the pointer copy.
class dvrStatusPublication {
public:
    void publish(dvrRecorderStatus status);
    // Null before the first publication.
    std::shared_ptr<const dvrRecorderStatus> latest() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<const dvrRecorderStatus> latest_;
};
