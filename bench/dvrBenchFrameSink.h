#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "cameras/capture/dvrFrameSink.h"

// Takes every frame, as a recording storage with room would, and counts them; installed for its
// lifetime.
class dvrBenchFrameSink : public dvrFrameSink {
public:
    dvrBenchFrameSink() { install(this); }
    ~dvrBenchFrameSink() override { remove(this); }
    bool addFrame(const dvrFrameRecord&, const std::uint8_t*, std::size_t) override {
        ++frames;
        return true;
    }
    std::atomic<std::int64_t> frames{0};
};
