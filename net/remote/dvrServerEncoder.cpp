#include "net/remote/dvrServerEncoder.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "cameras/codec/dvrFfmpegEncoder.h"
#include "cameras/dvrCamera.h"
#include "cameras/image/dvrImage.h"
#include "net/remote/dvrRemoteProtocol.h"
#include "net/remote/dvrServerEncoderPool.h"

dvrServerEncoder::dvrServerEncoder(int keyFrameInterval, int quality, dvrServerEncoderPool& pool)
    : keyFrameInterval_(keyFrameInterval), quality_(quality), pool_(pool) {}

dvrServerEncoder::~dvrServerEncoder() = default;

void dvrServerEncoder::takeNewFrame(dvrCamera& source) {
    // Somebody compressing now gives the viewers a frame anyway; the next call takes this one.
    std::unique_lock<std::mutex> guard(encodeLock_, std::try_to_lock);
    if (!guard.owns_lock() || pictureWaiting_)
        return;
    std::lock_guard<std::recursive_mutex> image(source.imageLock());
    dvrImage* picture = source.getImage();
    if (!picture)
        return;
    const std::uint64_t counter = picture->frameCounter.load();
    // Counter 0: nothing captured yet.
    if (counter == 0 || counter == lastSourceFrame_)
        return;
    lastSourceFrame_ = counter;
    width_ = picture->width();
    height_ = picture->height();
    format_ = picture->format();
    picture_.assign(picture->captureBuffer(), picture->captureBuffer() + picture->frameSize());
    motion_.assign(picture->motionMap(), picture->motionMap() + dvrRemoteProtocol::motionCells);
    pictureWaiting_ = true;
}

void dvrServerEncoder::compressWaitingFrame() {
    std::lock_guard<std::mutex> guard(encodeLock_);
    if (!pictureWaiting_)
        return;
    pictureWaiting_ = false;
    // An encoder that could not be made for a size is tried again only for another size.
    if (!encoderTried_ || encoderWidth_ != width_ || encoderHeight_ != height_ || encoderFormat_ != format_) {
        encoderTried_ = true;
        encoderWidth_ = width_;
        encoderHeight_ = height_;
        encoderFormat_ = format_;
        // A new encoder starts with a key frame; viewers that were in the old stream go on from it.
        encoder_ = dvrFfmpegEncoder::open(
            {AV_CODEC_ID_MPEG4, width_, height_, format_, keyFrameInterval_, quality_});
    }
    if (!encoder_)
        return;
    const auto now = Clock::now();
    bool force = false;
    {
        std::lock_guard<std::mutex> frames(framesLock_);
        force = keyFrameWanted_ && now - lastForcedKeyFrame_ >= forcedKeyFrameSpacing;
    }
    if (!compressed_)
        compressed_ = std::make_unique_for_overwrite<std::uint8_t[]>(largestCompressedFrame);
    std::size_t size = 0;
    bool key = false;
    bool done;
    {
        dvrServerEncoderPool::Slot slot(pool_);
        done = encoder_->encode(picture_.data(), compressed_.get(), largestCompressedFrame, size, key, force);
    }
    if (!done)
        return;
    auto payload = dvrRemoteProtocol::framePayload(
        "MPG4", width_, height_,
        std::string_view(reinterpret_cast<const char*>(compressed_.get()), size),
        dvrRemoteProtocol::packMotion(motion_.data()));
    if (!payload)
        return;
    std::lock_guard<std::mutex> frames(framesLock_);
    auto frame = std::make_shared<Frame>();
    frame->sequence = nextSequence_++;
    frame->keyFrame = key;
    frame->payload = std::move(*payload);
    keptPayloadBytes_ += frame->payload.size();
    frames_.push_back(std::move(frame));
    while (frames_.size() > keptFrames || (frames_.size() > 1 && keptPayloadBytes_ > keptBytes)) {
        keptPayloadBytes_ -= frames_.front()->payload.size();
        frames_.pop_front();
    }
    if (key)
        keyFrameWanted_ = false;
    if (force)
        lastForcedKeyFrame_ = now;
}

dvrServerEncoder::FramePointer dvrServerEncoder::next(Viewer& viewer) {
    compressWaitingFrame();
    std::lock_guard<std::mutex> frames(framesLock_);
    if (viewer.lastSequence != 0 && !frames_.empty()) {
        const std::uint64_t wanted = viewer.lastSequence + 1;
        const std::uint64_t oldest = frames_.front()->sequence;
        // A key frame further on lets a viewer that fell behind skip ahead without a gap.
        for (auto it = frames_.rbegin(); it != frames_.rend() && (*it)->sequence > wanted; ++it)
            if ((*it)->keyFrame) {
                viewer.lastSequence = (*it)->sequence;
                return *it;
            }
        if (wanted >= oldest) {
            std::size_t index = static_cast<std::size_t>(wanted - oldest);
            if (index >= frames_.size())
                return nullptr;
            viewer.lastSequence = wanted;
            return frames_[index];
        }
        // Its next frame is gone: it starts again from a key frame.
        viewer.lastSequence = 0;
    }
    if (frames_.empty() || !frames_.back()->keyFrame) {
        keyFrameWanted_ = true;
        // A key frame cannot be forced yet: the newest one kept will do, a little behind.
        if (!frames_.empty() && Clock::now() - lastForcedKeyFrame_ < forcedKeyFrameSpacing)
            for (auto it = frames_.rbegin(); it != frames_.rend(); ++it)
                if ((*it)->keyFrame) {
                    viewer.lastSequence = (*it)->sequence;
                    return *it;
                }
        return nullptr;
    }
    viewer.lastSequence = frames_.back()->sequence;
    return frames_.back();
}
