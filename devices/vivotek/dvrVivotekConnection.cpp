/*
 * Runs one video-server input on a background thread. start launches run, which repeatedly calls
 * stream. stream opens the reader, decodes pictures and hands each one into picture_ under
 * pictureLock_; after each stream ends, run pauses with a doubling back-off before it reconnects.
 * Other threads call waitForPicture and takePicture: pictureNew_ marks a picture not yet taken,
 * and pictureArrived_ wakes waiters both for new pictures and for stops. requestStop interrupts
 * the reader and the waits without joining, while stop also joins and resets state; start and the
 * destructor both go through stop first.
 */
#include "devices/vivotek/dvrVivotekConnection.h"

#include <algorithm>
#include <cstring>

#include "core/log/dvrLog.h"

namespace {
// Format code that takePicture demands of the destination buffer; a buffer reporting any other
// format receives no copy.
constexpr int uyvyFormat = 2;
}

dvrVivotekConnection::dvrVivotekConnection(int input) : input_(input) {}

dvrVivotekConnection::~dvrVivotekConnection() {
    // Joins the thread before the members it uses (reader, lock, condition variable) are
    // destroyed.
    stop();
}

void dvrVivotekConnection::start(const dvrVivotekParameters::Target& target) {
    stop();
    // Resumed after stop, which may have interrupted the reader, and before the new thread opens
    // it.
    reader_.resume();
    // Cleared so waitForPicture blocks again; after a stop it stays true until the next start, so
    // waits return false at once meanwhile.
    stopping_ = false;
    state_ = State::connecting;
    // The target is captured by value, so the thread works on its own copy whatever the caller
    // later does with theirs.
    thread_ = std::jthread([this, target](std::stop_token stop) { run(stop, target); });
}

void dvrVivotekConnection::requestStop() {
    if (!thread_.joinable())
        return;
    // Three wake-ups follow: the stop token ends pause's wait, interrupt goes to the reader, and
    // stopping_ set under the lock plus notify_all releases waitForPicture callers without a
    // missed wake-up.
    thread_.request_stop();
    reader_.interrupt();
    {
        std::lock_guard<std::mutex> guard(pictureLock_);
        stopping_ = true;
    }
    pictureArrived_.notify_all();
}

void dvrVivotekConnection::stop() {
    if (!thread_.joinable())
        return;
    requestStop();
    thread_.join();
    thread_ = std::jthread();
    state_ = State::idle;
    std::lock_guard<std::mutex> guard(pictureLock_);
    // picture_ keeps its bytes, but without the flag takePicture will not hand the old stream's
    // picture out after a restart.
    pictureNew_ = false;
}

bool dvrVivotekConnection::pause(std::stop_token& stop, std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> guard(pictureLock_);
    // The predicate is never true, so this returns only on timeout or stop request; picture
    // notifications wake it but it keeps waiting. The lock is held only because the condition
    // variable requires one.
    pictureArrived_.wait_for(guard, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

void dvrVivotekConnection::run(std::stop_token stop, dvrVivotekParameters::Target target) {
    failedAttempts_ = 0;
    retryPause_ = firstRetryPause;
    while (!stop.stop_requested()) {
        // The first attempt shows connecting; once attempts have failed, the state stays waiting
        // even while it reconnects.
        state_ = failedAttempts_ > 0 ? State::waiting : State::connecting;
        bool delivered = stream(stop, target);
        if (stop.stop_requested())
            break;
        state_ = State::waiting;
        // A stream that delivered at least one picture restarts the back-off at one second before
        // this pause.
        if (delivered)
            retryPause_ = firstRetryPause;
        if (!pause(stop, retryPause_))
            break;
        // Pauses after repeated failures: 1, 2, 4, 8 s, then 10 s every time after, since 8 s
        // doubled to 16 s is capped at 10 s.
        retryPause_ = std::min(retryPause_ * 2, longestRetryPause);
    }
    reader_.close();
}

bool dvrVivotekConnection::stream(std::stop_token& stop, const dvrVivotekParameters::Target& target) {
    ++connectAttempts_;
    dvrMpeg4StreamReader::Result opened = reader_.open({target.url, target.shownUrl, target.secrets});
    if (opened != dvrMpeg4StreamReader::Result::opened) {
        // A stopped result is neither logged nor counted as a failed attempt.
        if (opened != dvrMpeg4StreamReader::Result::stopped)
            reportFailure(target, reader_.failure());
        reader_.close();
        return false;
    }
    // readPicture fills decoded; each picture is then swapped into picture_, so the two vectors
    // alternate and nothing is copied under the lock.
    std::vector<std::uint8_t> decoded(dvrMpeg4StreamReader::pictureSize);
    bool delivered = false;
    dvrMpeg4StreamReader::Result read = dvrMpeg4StreamReader::Result::picture;
    while (!stop.stop_requested() &&
           (read = reader_.readPicture(decoded.data())) == dvrMpeg4StreamReader::Result::picture) {
        if (!delivered) {
            delivered = true;
            // The recovery is logged only when it ends an outage that reportFailure announced; the
            // outage count then restarts.
            if (failedAttempts_ > 0)
                logMessage(
                    "[BOARD] Video server input %d: the stream from %s arrives again (failed attempts: "
                    "%lld).\n",
                    input_ + 1, target.shownUrl.c_str(), static_cast<long long>(failedAttempts_));
            failedAttempts_ = 0;
            state_ = State::streaming;
        }
        ++picturesDecoded_;
        {
            std::lock_guard<std::mutex> guard(pictureLock_);
            picture_.swap(decoded);
            pictureNew_ = true;
        }
        // The first swap hands back picture_'s initial empty vector, so decoded is grown to a full
        // picture before the next read.
        if (decoded.size() != dvrMpeg4StreamReader::pictureSize)
            decoded.resize(dvrMpeg4StreamReader::pictureSize);
        pictureArrived_.notify_all();
    }
    // Any end other than a stop, a plain end of stream included, is reported and adds a failed
    // attempt.
    if (read != dvrMpeg4StreamReader::Result::stopped && !stop.stop_requested())
        reportFailure(target, reader_.failure());
    reader_.close();
    return delivered;
}

void dvrVivotekConnection::reportFailure(const dvrVivotekParameters::Target& target,
                                         const std::string& reason) {
    // One message per outage, not one per attempt.
    if (failedAttempts_ == 0)
        logWarning("[BOARD] Video server input %d: %s (%s); trying again.\n", input_ + 1, reason.c_str(),
                   target.shownUrl.c_str());
    ++failedAttempts_;
}

bool dvrVivotekConnection::waitForPicture(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(pictureLock_);
    // True only when a new picture is there; a stop or a timeout wakes the caller but returns
    // false.
    return pictureArrived_.wait_for(guard, timeout, [this] { return pictureNew_ || stopping_; }) &&
           pictureNew_;
}

bool dvrVivotekConnection::takePicture(const dvrFrameBuffer& buffer) {
    std::lock_guard<std::mutex> guard(pictureLock_);
    // A wrong-sized picture or a buffer of the wrong shape leaves pictureNew_ set, so a later call
    // with a fitting buffer can still take the picture.
    if (!pictureNew_ || buffer.isEmpty() || buffer.width != dvrMpeg4StreamReader::pictureWidth ||
        buffer.height != dvrMpeg4StreamReader::pictureHeight || buffer.format != uyvyFormat ||
        buffer.size < dvrMpeg4StreamReader::pictureSize ||
        picture_.size() != dvrMpeg4StreamReader::pictureSize)
        return false;
    std::memcpy(buffer.data, picture_.data(), dvrMpeg4StreamReader::pictureSize);
    pictureNew_ = false;
    return true;
}
