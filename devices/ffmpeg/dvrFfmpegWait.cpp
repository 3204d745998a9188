/*
 * Implements the stop and deadline checks that libavformat polls through its interrupt callback,
 * and turns a failed call's error into an outcome and a message.
 */
#include "devices/ffmpeg/dvrFfmpegWait.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace {

std::int64_t steadyNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void dvrFfmpegWait::attach(AVFormatContext* context) {
    context->interrupt_callback.callback = &dvrFfmpegWait::callback;
    context->interrupt_callback.opaque = this;
}

int dvrFfmpegWait::callback(void* opaque) {
    auto* wait = static_cast<dvrFfmpegWait*>(opaque);
    // A stop is checked before the deadline, so classify reports stopped even when the time has
    // also run out; deadlinePassed_ records a time-out for classify.
    if (wait->interrupted_)
        return 1;
    if (steadyNow() > wait->deadline_) {
        wait->deadlinePassed_ = true;
        return 1;
    }
    return 0;
}

void dvrFfmpegWait::arm() {
    deadlinePassed_ = false;
    deadline_ = steadyNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit_).count();
}

dvrFfmpegWait::Outcome dvrFfmpegWait::classify(int error, const char* step, std::string& failure) const {
    if (interrupted_) {
        failure = "stopped";
        return Outcome::stopped;
    }
    if (deadlinePassed_) {
        // With a 5000 ms limit and step "open", this gives "open: no answer within 5000 ms".
        failure = std::string(step) + ": no answer within " + std::to_string(limit_.count()) + " ms";
        return Outcome::timedOut;
    }
    if (error == AVERROR_EOF) {
        failure = "the stream ended";
        return Outcome::ended;
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    failure = std::string(step) + ": " + text;
    return Outcome::failed;
}
