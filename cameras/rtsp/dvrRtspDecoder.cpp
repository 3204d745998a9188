/*
 * Decodes frames on a thread of its own. push copies frames from the reader into a bounded queue
 * under queueLock_, and run takes them one at a time and feeds libavcodec. Each restart bumps a
 * generation number stamped on queued frames, so the thread reopens the decoder when it meets a
 * newer one. Decoded pictures replace newest_ under pictureLock_ and set fresh_, which the capture
 * thread reads through waitForPicture, newestSize and takePicture. Before the first restart sets a
 * codec id, push refuses every frame.
 */
#include "cameras/rtsp/dvrRtspDecoder.h"

#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "core/log/dvrLog.h"

dvrRtspDecoder::dvrRtspDecoder() {
    packet_ = av_packet_alloc();
    decodedFrame_ = av_frame_alloc();
    newest_ = av_frame_alloc();
    taken_ = av_frame_alloc();
    // The thread starts last, after the packet and frames it uses exist.
    thread_ = std::thread([this] { run(); });
}

dvrRtspDecoder::~dvrRtspDecoder() {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // stopping_ is set under the lock so the wait's predicate sees it; frames still queued are
        // abandoned.
        stopping_ = true;
    }
    queueWake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    // The context is freed only after the join, since the thread uses it.
    closeDecoder();
    av_packet_free(&packet_);
    av_frame_free(&decodedFrame_);
    av_frame_free(&newest_);
    av_frame_free(&taken_);
}

void dvrRtspDecoder::restart(int codecId, const std::string& cameraName) {
    std::lock_guard<std::mutex> guard(queueLock_);
    cameraName_ = cameraName;
    queue_.clear();
    queuedBytes_ = 0;
    ++generation_;
    codecId_ = codecId;
    // The next frame push accepts must be a key frame.
    waitingForKey_ = true;
}

bool dvrRtspDecoder::push(const std::uint8_t* data, std::size_t size, bool keyFrame) {
    if (!data || size == 0)
        return false;
    // In key-frames-only mode, delta frames never reach the queue.
    if (keyFramesOnly_ && !keyFrame)
        return false;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (codecId_ == 0)
            return false;
        if (waitingForKey_ && !keyFrame)
            return false;
        // Overflow by count or by bytes empties the queue. episodes_ counts once per spell:
        // behind_ stays true until a key frame is queued without overflow.
        if (queue_.size() >= queuedPacketLimit || queuedBytes_ + size > queuedByteLimit) {
            // Behind: what waits is dropped, and decoding starts again at a key frame.
            queue_.clear();
            queuedBytes_ = 0;
            waitingForKey_ = true;
            if (!behind_) {
                ++episodes_;
                logWarning("[CAMERA] Camera %s: the decoder falls behind; pictures are skipped until the next key "
                           "frame (recording goes on).\n",
                           cameraName_.c_str());
            }
            behind_ = true;
            // An overflowing key frame is itself queued as the new starting point.
            if (!keyFrame)
                return false;
        } else if (keyFrame) {
            behind_ = false;
        }
        waitingForKey_ = false;
        Queued& queued = queue_.emplace_back();
        queued.generation = generation_;
        queued.codecId = codecId_;
        queued.data.assign(data, data + size);
        queued.keyFrame = keyFrame;
        queuedBytes_ += size;
    }
    queueWake_.notify_one();
    return true;
}

void dvrRtspDecoder::run() {
    std::string name;
    for (;;) {
        Queued next;
        {
            std::unique_lock<std::mutex> guard(queueLock_);
            queueWake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_)
                return;
            next = std::move(queue_.front());
            queue_.pop_front();
            queuedBytes_ -= next.data.size();
            // The name is copied only when the generation changes, so logging later needs no lock.
            if (next.generation != decoderGeneration_)
                name = cameraName_;
        }
        // After a failed open, context_ is null, so each following frame retries openDecoder.
        if (!context_ || next.generation != decoderGeneration_) {
            decoderGeneration_ = next.generation;
            if (!openDecoder(next.codecId, name))
                continue;
        }
        decode(next);
    }
}

bool dvrRtspDecoder::openDecoder(int codecId, const std::string& name) {
    closeDecoder();
    const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
    if (!codec)
        return false;
    context_ = avcodec_alloc_context3(codec);
    if (!context_)
        return false;
    context_->thread_count = decoderThreads;
    // Most cameras send one slice per picture: frame threads do the work, and a picture comes
    // one packet later.
    context_->thread_type = FF_THREAD_SLICE | FF_THREAD_FRAME;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
        logWarning("[CAMERA] Camera %s: the decoder for %s does not open.\n", name.c_str(), codec->name);
        closeDecoder();
        return false;
    }
    return true;
}

void dvrRtspDecoder::closeDecoder() {
    avcodec_free_context(&context_);
}

void dvrRtspDecoder::decode(const Queued& queued) {
    // Set on every packet, so a change of mode takes effect at the next one.
    context_->skip_frame = keyFramesOnly_ ? AVDISCARD_NONKEY : AVDISCARD_DEFAULT;
    // The decoder reads a little past the end: a padded copy.
    if (av_new_packet(packet_, static_cast<int>(queued.data.size())) < 0)
        return;
    std::memcpy(packet_->data, queued.data.data(), queued.data.size());
    if (queued.keyFrame)
        packet_->flags |= AV_PKT_FLAG_KEY;
    // A damaged packet costs that packet; the decoder finds its way at the next one.
    avcodec_send_packet(context_, packet_);
    av_packet_unref(packet_);
    // One packet can yield no picture or several; only the last stays in newest_.
    while (avcodec_receive_frame(context_, decodedFrame_) == 0) {
        ++decoded_;
        {
            std::lock_guard<std::mutex> guard(pictureLock_);
            av_frame_unref(newest_);
            av_frame_move_ref(newest_, decodedFrame_);
            fresh_ = true;
        }
        pictureWake_.notify_all();
    }
}

bool dvrRtspDecoder::waitForPicture(int timeoutMilliseconds) {
    std::unique_lock<std::mutex> guard(pictureLock_);
    // A negative timeout waits 0 ms. This returns at once if a picture is already fresh and does
    // not clear fresh_.
    return pictureWake_.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMilliseconds)),
                                 [this] { return fresh_; });
}

bool dvrRtspDecoder::newestSize(int& width, int& height) {
    std::lock_guard<std::mutex> guard(pictureLock_);
    width = newest_->width;
    height = newest_->height;
    // Before any picture the sizes are 0, so this is false.
    return width > 0 && height > 0;
}

// fresh_ is cleared before the callback, and the callback works on its own reference taken_
// outside the lock, so the decoder can replace newest_ meanwhile.
bool dvrRtspDecoder::takePicture(const std::function<bool(const AVFrame&)>& use) {
    {
        std::lock_guard<std::mutex> guard(pictureLock_);
        if (!fresh_)
            return false;
        fresh_ = false;
        av_frame_unref(taken_);
        // If taking the reference fails, the picture is lost, since fresh_ is already false.
        if (av_frame_ref(taken_, newest_) < 0)
            return false;
    }
    bool used = use(*taken_);
    av_frame_unref(taken_);
    return used;
}
