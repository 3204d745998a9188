#pragma once

#include <condition_variable>
#include <mutex>

// The compression slots of live remote video, apart from recording's: at most this many frames
// are compressed for remote viewers at once, whatever the number of viewers and cameras.
class dvrServerEncoderPool {
public:
    explicit dvrServerEncoderPool(int slots) : free_(slots) {}

    // Holds one slot for its lifetime.
    class Slot {
    public:
        explicit Slot(dvrServerEncoderPool& pool);
        ~Slot();
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;

    private:
        dvrServerEncoderPool& pool_;
    };

private:
    std::mutex lock_;
    std::condition_variable freed_;
    int free_;
};
