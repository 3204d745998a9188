#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

struct AVFormatContext;

// Bounds every wait inside libavformat for one reader: a wait ends when interrupt() is called
// from another thread (until resume()), or when the deadline armed before the call passes. Also
// says why a call failed, for the reader's result and a log line without credentials.
class dvrFfmpegWait {
public:
    enum class Outcome { stopped, timedOut, ended, failed };

    explicit dvrFfmpegWait(std::chrono::milliseconds limit) : limit_(limit) {}

    // Makes the context's waits end with this object's.
    void attach(AVFormatContext* context);
    // The next call may take the limit from now.
    void arm();
    void setLimit(std::chrono::milliseconds limit) { limit_ = limit; }
    std::chrono::milliseconds limit() const { return limit_; }

    void interrupt() { interrupted_ = true; }
    void resume() { interrupted_ = false; }
    bool interrupted() const { return interrupted_; }

    // Why the library's error during step ended the call; failure gets the text.
    Outcome classify(int error, const char* step, std::string& failure) const;
    // The same, as a reader's own result type, which names stopped, timedOut, ended and failed.
    template <typename Result> Result classifyAs(int error, const char* step, std::string& failure) const {
        switch (classify(error, step, failure)) {
        case Outcome::stopped:
            return Result::stopped;
        case Outcome::timedOut:
            return Result::timedOut;
        case Outcome::ended:
            return Result::ended;
        default:
            return Result::failed;
        }
    }

private:
    static int callback(void* opaque);

    std::chrono::milliseconds limit_;
    std::atomic<bool> interrupted_{false};
    std::atomic<std::int64_t> deadline_{0}; // steady clock, nanoseconds
    std::atomic<bool> deadlinePassed_{false};
};
