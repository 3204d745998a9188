/*
 * Runs one camera's capture loop on its own jthread. Each pass first waits for a picture without
 * holding any camera lock. It then takes the camera's codec and image locks to grab, detect
 * motion, ask the recording rules and dvrRecordingDecision, compress, and hand the frame to the
 * installed dvrFrameSink or to the camera's stream buffer. Once the locks are released, finishPass
 * retries a full queue, updates statistics, logs and sets the motion indicator, and run sleeps to
 * keep the configured frame rate. pendingRecord_ and pendingData_ carry a refused frame from the
 * locked part to the retry, and stop wakes any pause through the stop token and the shared
 * condition variable.
 */
#include "cameras/capture/dvrCameraThread.h"

#include <algorithm>

#include "cameras/capture/dvrCaptureRules.h"
#include "cameras/capture/dvrCompressionSlots.h"
#include "cameras/capture/dvrFrameRateMeter.h"
#include "cameras/capture/dvrFrameSink.h"
#include "cameras/codec/dvrCodec.h"
#include "cameras/dvrCamera.h"
#include "cameras/image/dvrImage.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "core/watchdog/dvrOKThread.h"
#include "devices/dvrBoard.h"

namespace {

// Uses the steady clock, so frame-rate windows and sleep lengths stay correct when the wall clock
// is set.
std::int64_t monotonicMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

dvrCameraThread::dvrCameraThread(dvrCamera& camera) : camera_(camera) {}

dvrCameraThread::~dvrCameraThread() { stop(); }

void dvrCameraThread::start() {
    // A second start while the thread exists does nothing.
    if (thread_.joinable())
        return;
    // Set before the thread exists, so isRunning is already true when start returns; run clears it
    // on the way out.
    running_ = true;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void dvrCameraThread::stop() {
    if (!thread_.joinable())
        return;
    // The stop request by itself wakes a wait_for that was given the stop token; notify_all also
    // covers any other waiter on wake_.
    thread_.request_stop();
    {
        // Taking and releasing wakeLock_ orders the stop request with a pause that is about to
        // block, so the wake-up is not lost between its check and its wait.
        std::lock_guard<std::mutex> guard(wakeLock_);
    }
    wake_.notify_all();
    thread_.join();
    // Resets the handle so a later start can create a fresh thread.
    thread_ = std::jthread();
}

bool dvrCameraThread::pause(std::stop_token& stop, std::chrono::milliseconds duration) {
    // A zero or negative duration only yields, and the stop state is checked at once.
    if (duration <= std::chrono::milliseconds::zero()) {
        std::this_thread::yield();
        return !stop.stop_requested();
    }
    std::unique_lock<std::mutex> guard(wakeLock_);
    // The predicate is always false, so a notify alone does not end the wait: it ends only on
    // timeout or stop request.
    wake_.wait_for(guard, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

// Read anew on every pass, so changed frame-rate settings apply from the next frame.
dvrRecordingDecision::Settings dvrCameraThread::decisionSettings() const {
    dvrSettingSet* settings = camera_.getSettings();
    dvrRecordingDecision::Settings values;
    values.framerate = settings->getInt("framerate");
    values.motionFramerate = settings->getInt("framerate_m");
    values.continuousFramerate = settings->getInt("framerate_c");
    values.postFrames = settings->getInt("postframes");
    return values;
}

void dvrCameraThread::run(std::stop_token stop) {
    // Streaming mode is read once per run, so changing "streaming" only takes effect after a
    // restart.
    streaming_ = camera_.getSettings()->getInt("streaming") != 0;
    dvrOKThread* watchdog = nullptr;
    // A "wd_override" of -1 keeps this camera out of the watchdog; otherwise it must report alive
    // each pass within watchdogTimeoutSeconds.
    if (camera_.getSettings()->getInt("wd_override") != -1) {
        watchdog = dvrOKThread::instance();
        if (watchdog)
            watchdog->registerModule(dvrOKThread::moduleOf(this), watchdogTimeoutSeconds, camera_.getName());
    }
    // Reserved once, so copying a refused frame rarely allocates.
    pendingData_.reserve(dvrImage::compressedCapacity);
    dvrFrameRateMeter meter(monotonicMilliseconds());

    while (!stop.stop_requested()) {
        if (watchdog)
            watchdog->reportAlive(dvrOKThread::moduleOf(this));
        // A fresh PassState per pass, so no flag or size from the previous frame leaks into this
        // one.
        PassState state;
        PassResult result = pass(stop, state);
        if (result == PassResult::end)
            break;
        // noFrame pauses 10 ms before retrying; skipped has already waited 50 ms, so it loops
        // straight back.
        if (result == PassResult::noFrame)
            pause(stop, std::chrono::milliseconds(10));
        if (result != PassResult::frameDone)
            continue;
        finishPass(state);

        if (meter.count(monotonicMilliseconds()))
            camera_.statistics().setMeasuredFramerate(meter.rate());
        // Remote cameras sleep a fixed 40 ms. Local ones sleep what remains of one frame period
        // since the grab: at framerate 25 with 15 ms spent, the rest is 1000/25 - 15 = 25 ms. A
        // framerate of 0 sleeps 10 ms, and the result is clamped to 0..1000 ms.
        std::chrono::milliseconds sleep(40);
        if (!state.remote) {
            int framerate = camera_.getSettings()->getInt("framerate");
            std::int64_t rest =
                framerate == 0 ? 10 : 1000 / framerate - (monotonicMilliseconds() - state.grabbedAt);
            sleep = std::chrono::milliseconds(std::clamp<std::int64_t>(rest, 0, 1000));
        }
        pause(stop, sleep);
    }

    // Unregisters only from the watchdog instance it registered with, if that instance is still
    // the current one.
    if (watchdog && dvrOKThread::instance() == watchdog)
        watchdog->unregisterModule(dvrOKThread::moduleOf(this));
    running_ = false;
}

dvrCameraThread::PassResult dvrCameraThread::pass(std::stop_token& stop, PassState& state) {
    // While the camera reinitialises, the thread touches none of its buffers and marks itself
    // idle.
    if (camera_.isReinitialising()) {
        idle_ = true;
        pause(stop, std::chrono::milliseconds(50));
        return PassResult::skipped;
    }
    idle_ = false;
    state.remote = camera_.getSettings()->getInt("client") != 0;
    // The device wait happens before any camera lock is taken.
    if (!camera_.waitForFrame(frameWaitMilliseconds)) {
        camera_.statistics().countFailedGrab();
        return PassResult::noFrame;
    }
    return lockedPass(stop, state);
}

dvrCameraThread::PassResult dvrCameraThread::lockedPass(std::stop_token& stop, PassState& state) {
    // The codec lock is taken before the image lock; other code that takes both must keep this
    // order or risk deadlock.
    std::lock_guard<std::recursive_mutex> codecGuard(camera_.codecLock());
    std::lock_guard<std::recursive_mutex> imageGuard(camera_.imageLock());
    dvrImage* image = camera_.getImage();
    // A camera without an image ends the thread rather than spinning.
    if (!image)
        return PassResult::end;
    if (!camera_.grab()) {
        camera_.statistics().countFailedGrab();
        return PassResult::noFrame;
    }
    // Post-increment: the first frame gets counter 0 and leaves frameNumber_ at 1, which is what
    // the first-picture test below checks.
    image->frameCounter = frameNumber_++;
    decision_.frameGrabbed();
    state.grabbedAt = monotonicMilliseconds();
    camera_.clearNewFrameMark();

    dvrRecordingDecision::Frame frame;
    frame.permitted = dvrCaptureRules::recordingPermitted();
    // Stop is checked between steps, so a stop request does not wait for rule evaluation and
    // compression.
    if (stop.stop_requested())
        return PassResult::end;
    if (!state.remote && frameNumber_ == 1) {
        // The first picture of a run becomes the reference: against the empty buffer it would
        // count as motion in every camera at every start.
        image->refreshReference();
    } else if (!state.remote) {
        // Remote cameras skip motion detection, so their motionAmount stays at its default and
        // never triggers motion recording.
        frame.motionAmount = camera_.detectMotion();
        camera_.statistics().setLastMotion(frame.motionAmount);
    }
    dvrCaptureRules::answer(*camera_.getSettings(), frame);
    if (stop.stop_requested())
        return PassResult::end;

    // Recording decision state lives in decision_ across passes, which is how post-motion frames
    // and rate decimation carry over.
    dvrRecordingDecision::Outcome outcome = decision_.decide(decisionSettings(), frame);
    camera_.setContinuousRecording(outcome.continuous);
    state.record = outcome.record;
    state.motionTriggered = outcome.motionTriggered;
    compressAndHandOver(state, *image);
    // Sizes are read after compression, so the statistics see this pass's compressed size.
    state.compressedSize = static_cast<int>(image->compressedSize());
    state.width = image->width();
    state.height = image->height();
    return PassResult::frameDone;
}

void dvrCameraThread::compressAndHandOver(PassState& state, dvrImage& image) {
    dvrCodec* codec = camera_.getCodec();
    // A codec that reports "NULL" leaves the frame uncompressed: nothing to record.
    bool usableCodec = codec && codec->code() != dvrCodec::nullCode;
    bool compressed = false;
    // Compresses only local, non-streaming frames that are to be recorded with a real codec. The
    // slot limits how many compressions run at once across all cameras and is freed when the block
    // ends.
    if (!streaming_ && state.record && usableCodec && !state.remote) {
        dvrCompressionSlots::Hold slot(dvrCompressionSlots::process());
        // busy marks the image's compressed buffer as being rewritten for the length of compress.
        image.busy = true;
        compressed = codec->compress();
        image.busy = false;
    }
    // Counted for every grabbed frame, whether or not it is recorded.
    camera_.statistics().countGrabbed(state.grabbedAt);
    state.handOff = state.record && !state.remote && (usableCodec || streaming_);
    if (!state.handOff)
        return;
    if (streaming_) {
        // storeStreamFrame returns how many frames went in; frames the queue refuses stay with the
        // camera and are retried in finishPass.
        state.stored = camera_.storeStreamFrame();
        state.retryStore = camera_.hasRefusedStreamFrames();
        return;
    }
    // A failed compression leaves the previous frame's bytes in the buffer: never store those.
    if (!compressed || image.compressedSize() == 0)
        return;
    dvrFrameSink* sink = dvrFrameSink::current();
    if (!sink)
        return;

    // Packs the image first, so packedMotion holds this frame's bitmap before it is copied.
    image.pack();
    dvrFrameRecord& record = pendingRecord_;
    // pendingRecord_ is reused across passes; resetting it clears fields left over from the
    // previous frame.
    record = dvrFrameRecord();
    record.compressedSize = static_cast<std::uint32_t>(image.compressedSize());
    record.width = static_cast<std::uint32_t>(image.width());
    record.height = static_cast<std::uint32_t>(image.height());
    record.keyFrame = image.isKeyFrame() ? 1 : 0;
    record.code = dvrFrameRecord::codeOf(codec->code());
    std::copy(image.packedMotion(), image.packedMotion() + dvrFrameRecord::motionBitmapSize, record.motionBitmap.begin());
    // The time the picture was taken, not the time it was compressed.
    dvrCamera::CaptureTime taken = camera_.getCaptureTime();
    record.seconds = static_cast<std::uint32_t>(taken.seconds);
    record.milliseconds = static_cast<std::uint32_t>(taken.milliseconds);
    dvrBoard* board = camera_.getBoard();
    // Uses the board's "ID" setting when the camera has a board object, otherwise the camera's own
    // board id.
    record.boardId = static_cast<std::uint32_t>(board ? board->getSettings()->getInt("ID") : camera_.getBoardId());
    record.input = static_cast<std::uint32_t>(camera_.getInput());
    if (sink->addFrame(record, image.compressedBuffer(), image.compressedSize())) {
        state.stored = 1;
        return;
    }
    // The queue is full: keep a copy and try again once the camera is unlocked.
    pendingData_.assign(image.compressedBuffer(), image.compressedBuffer() + image.compressedSize());
    state.retryStore = true;
}

bool dvrCameraThread::retryStreamHandOver(int& stored) {
    // The camera keeps what the queue refused; each try takes the camera's stream lock only.
    for (int attempt = 1; attempt < storeAttempts; ++attempt) {
        std::this_thread::sleep_for(storeRetryPause);
        stored += camera_.storeStreamFrame();
        if (!camera_.hasRefusedStreamFrames())
            return true;
    }
    return false;
}

bool dvrCameraThread::retryHandOver() {
    for (int attempt = 1; attempt < storeAttempts; ++attempt) {
        std::this_thread::sleep_for(storeRetryPause);
        dvrFrameSink* sink = dvrFrameSink::current();
        // The sink can be removed between tries; without one the frame is given up.
        if (!sink)
            return false;
        if (sink->addFrame(pendingRecord_, pendingData_.data(), pendingData_.size()))
            return true;
    }
    return false;
}

void dvrCameraThread::finishPass(PassState& state) {
    bool streamStillRefused = false;
    if (state.retryStore && streaming_) {
        streamStillRefused = !retryStreamHandOver(state.stored);
        // Warns only when a run of refusals begins; dropEpisode_ stays set until a frame goes
        // through.
        if (streamStillRefused && !dropEpisode_)
            logWarning("[CAPTURE] The recording queue is full; frames of camera %s wait in its stream buffer.\n",
                       camera_.getName().c_str());
        dropEpisode_ = streamStillRefused;
    } else if (state.retryStore) {
        if (retryHandOver()) {
            state.stored = 1;
        } else {
            // Counts one dropped frame per pass whose retries all failed.
            camera_.statistics().countDropped();
            if (!dropEpisode_)
                logWarning("[CAPTURE] The recording queue is full; frames of camera %s are being dropped.\n",
                           camera_.getName().c_str());
            dropEpisode_ = true;
        }
    }
    if (state.stored > 0) {
        // Counts one recorded frame per frame stored, which in streaming mode can be several per
        // pass.
        for (int frame = 0; frame < state.stored; ++frame)
            camera_.statistics().countRecorded();
        decision_.frameRecorded();
        // A successful store ends the drop episode, unless stream frames are still waiting.
        dropEpisode_ = streamStillRefused;
    }
    if (!firstFrameLogged_) {
        firstFrameLogged_ = true;
        logMessage("[CAPTURE] Camera %s captures %d x %d pictures.\n", camera_.getName().c_str(), state.width,
                   state.height);
    }
    // One change per pass, so readers never see the indicator blink within a frame.
    if (!state.remote) {
        // The indicator is set only when this frame's motion triggered recording and the frame was
        // handed over.
        bool recordingMotion = state.motionTriggered && state.handOff;
        bool started = recordingMotion && !camera_.isMotionRecording();
        camera_.setMotionRecording(recordingMotion);
        std::int64_t now = monotonicMilliseconds();
        // A lastMotionLog_ of 0 means nothing has been logged yet; after that, motion starts are
        // logged at most every 10 s.
        if (started && (lastMotionLog_ == 0 || now - lastMotionLog_ >= motionLogMilliseconds)) {
            lastMotionLog_ = now;
            logMessage("[CAPTURE] Motion recorded on camera %s.\n", camera_.getName().c_str());
        }
    }
    // Added on every finished pass, recorded or not.
    camera_.statistics().addCompressedSize(state.compressedSize);
}
