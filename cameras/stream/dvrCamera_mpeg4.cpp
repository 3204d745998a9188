/*
 * Turns compressed stream frames into a shown picture, a motion amount and kept frames for
 * recording. receiveStreamFrame checks a frame and decodes it into a private decoding image. It
 * copies the picture into the camera image, which resizeImage makes under the codec and image
 * locks, and takes motion from the frame's bitmap or from the base detector. It then keeps the
 * compressed bytes in the stream buffer under streamLock_. frameArrived raises a ready flag that
 * waitForFrame waits on and grab consumes once; storeStreamFrame later drains the buffer into the
 * current frame sink, and resetStream drops both kept frames and decoder.
 */
#include "cameras/stream/dvrCamera_mpeg4.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "cameras/capture/dvrCompressionSlots.h"
#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/capture/dvrFrameSink.h"
#include "cameras/codec/dvrCodec.h"
#include "cameras/codec/dvrCodec_ffmpeg.h"
#include "core/log/dvrLog.h"
#include "core/settings/dvrSettingSet.h"
#include "devices/dvrBoard.h"

namespace {

// A null return makes receiveStreamFrame refuse the frame, so keep only sees types that have a
// four-letter code.
constexpr const char* codeOfType(int type) {
    switch (type) {
    case dvrCodec_ffmpeg::typeMpeg4:
        return "MPG4";
    case dvrCodec_ffmpeg::typeMpeg2:
        return "MPG2";
    case dvrCodec_ffmpeg::typeMpeg1:
        return "MPG1";
    case dvrCodec_ffmpeg::typeMjpeg:
        return "MJPG";
    case dvrCodec_ffmpeg::typeH264:
        return "H264";
    case dvrCodec_ffmpeg::typeH265:
        return "H265";
    default:
        return nullptr;
    }
}

} // namespace

dvrCamera_mpeg4::dvrCamera_mpeg4(dvrBoard* board, std::size_t streamBufferCapacity)
    : dvrCamera(board), buffer_(streamBufferCapacity) {
    // With 1 the capture thread stores the kept frames as they are; kinds that compress decoded
    // pictures themselves set it back to 0 in their own constructor.
    getSettings()->setInt("streaming", 1);
}

dvrCamera_mpeg4::~dvrCamera_mpeg4() {
    // Detaching and stopping here keeps the capture thread from running while this class's buffer,
    // decoder and locks are destroyed.
    detachObject();
    stop();
}

bool dvrCamera_mpeg4::ensureImageSize(int width, int height) {
    if (width < 1 || width > maximumSide || height < 1 || height > maximumSide)
        return false;
    // Codec lock before image lock, the same order receiveStreamFrame uses; both are recursive, so
    // a caller already holding them does not block itself.
    std::lock_guard<std::recursive_mutex> codecGuard(codecLock());
    std::lock_guard<std::recursive_mutex> imageGuard(imageLock());
    return resizeImage(width, height);
}

bool dvrCamera_mpeg4::resizeImage(int width, int height) {
    dvrImage* image = getImage();
    // The format must match too, so a kind whose imageFormat differs from the current image gets a
    // new one even at the same size.
    bool sameImage = image && image->width() == width && image->height() == height &&
                     image->format() == imageFormat();
    // The same image without a codec falls through and only builds the codec.
    if (sameImage && getCodec())
        return true;
    if (!sameImage) {
        releaseImage();
        // The base loads "mask0" to "mask5" into every image it makes.
        if (!createImage(width, height, imageFormat()))
            return false;
        // A new image has no motion reference, so the next frame without a bitmap takes one
        // instead of detecting motion.
        referenceTaken_ = false;
    }
    // The old codec belonged to the old image.
    return setCodec(codeForNewImage(), localCodecMode, -1);
}

int dvrCamera_mpeg4::imageFormat() const { return dvrImage::formatUYVY; }

void dvrCamera_mpeg4::frameArrived() {
    takeCaptureTime();
    clearNewFrameMark();
    {
        std::lock_guard<std::mutex> guard(readyLock_);
        frameReady_ = true;
    }
    readyWake_.notify_all();
}

bool dvrCamera_mpeg4::waitForFrame(int timeoutMilliseconds) {
    std::unique_lock<std::mutex> guard(readyLock_);
    // A negative time-out becomes 0, which only checks the flag; the flag is not cleared here, so
    // a following grab still takes the frame.
    return readyWake_.wait_for(guard, std::chrono::milliseconds(std::max(0, timeoutMilliseconds)),
                               [this] { return frameReady_; });
}

bool dvrCamera_mpeg4::grab() {
    std::lock_guard<std::mutex> guard(readyLock_);
    // Returns the old flag and leaves false, so a second grab before the next frameArrived returns
    // false.
    return std::exchange(frameReady_, false);
}

int dvrCamera_mpeg4::detectMotion() {
    // No detection runs here; this is the amount receiveStreamFrame stored for the newest frame.
    return lastMotion_;
}

bool dvrCamera_mpeg4::receiveStreamFrame(const StreamFrame& frame) {
    // These refusals leave waitingForKey_ alone, so a malformed frame neither starts nor ends a
    // wait for a key frame.
    if (frame.width < 1 || frame.width > maximumSide || frame.height < 1 || frame.height > maximumSide ||
        !frame.data || frame.size == 0 || !codeOfType(frame.codecType))
        return false;
    // Checked before any copy: the decoder and the storage hold one compressed frame each.
    if (frame.size > maximumStoredSize) {
        ++oversizeFrames_;
        // Only the first oversize frame of a run warns: e.g. a 600000-byte frame warns, a later
        // oversize frame before any key frame is only counted, and the key frame after them logs
        // the resume message.
        if (!waitingForKey_.exchange(true))
            logWarning("[CAMERA] Camera %s: a stream frame of %zu bytes is larger than %zu bytes; frames are "
                       "skipped until the next key frame.\n",
                       getName().c_str(), frame.size, maximumStoredSize);
        return false;
    }
    // Non-key frames after a dropped one cannot be decoded without it, so they are refused until a
    // key frame ends the wait.
    if (waitingForKey_) {
        if (!frame.keyFrame)
            return false;
        waitingForKey_ = false;
        logMessage("[CAMERA] Camera %s: stream frames are kept again from a key frame.\n", getName().c_str());
    }

    // Held to the end, so resetStream cannot destroy the decoder or its image while this frame is
    // decoded and copied.
    std::lock_guard<std::recursive_mutex> decodeGuard(decodeLock_);
    if (!decode(frame))
        return false;
    std::array<std::uint8_t, dvrStreamBuffer::motionBitmapSize> bitmap{};
    {
        std::lock_guard<std::recursive_mutex> codecGuard(codecLock());
        std::lock_guard<std::recursive_mutex> imageGuard(imageLock());
        // The camera image follows the stream's size; a size change builds a new image and codec
        // here.
        if (!resizeImage(frame.width, frame.height))
            return false;
        dvrImage* image = getImage();
        std::memcpy(image->captureBuffer(), decodingImage_->captureBuffer(), image->frameSize());
        if (frame.motionBitmap) {
            // A stream bitmap is written as the packed motion and unpacked into the image, and the
            // stream's own amount is used unchanged.
            std::memcpy(image->buffer(dvrImage::packedMotionNumber), frame.motionBitmap, bitmap.size());
            image->unpack();
            lastMotion_ = frame.motionAmount;
        } else if (!referenceTaken_) {
            // Against an empty reference every first picture would be motion.
            image->refreshReference();
            referenceTaken_ = true;
            lastMotion_ = 0;
        } else {
            // The base detector compares against the reference; packing afterwards makes
            // packedMotion below hold its result.
            lastMotion_ = dvrCamera::detectMotion();
            image->pack();
        }
        // Whichever branch ran, the packed bitmap now describes this frame and is kept with it.
        std::memcpy(bitmap.data(), image->packedMotion(), bitmap.size());
        auto since = std::chrono::system_clock::now().time_since_epoch();
        // Wall-clock time split into whole seconds and the rest: 12345 ms gives 12 s and 345 ms.
        std::int64_t milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
        // keep's result is ignored: a frame the buffer refuses is still shown and announced.
        keep(frame, bitmap.data(), {milliseconds / 1000, static_cast<int>(milliseconds % 1000)});
    }
    // Announced after every lock above is released.
    frameArrived();
    return true;
}

bool dvrCamera_mpeg4::decode(const StreamFrame& frame) {
    // The decoder is reused only for the same codec type and the same size.
    bool sameDecoder = decodingImage_ && decodingCodec_ && decodingType_ == frame.codecType &&
                       decodingImage_->width() == frame.width && decodingImage_->height() == frame.height;
    if (!sameDecoder) {
        // A decoder that did not open for such frames is not tried again for each of them.
        if (decodingImage_ && !decodingCodec_ && decodingType_ == frame.codecType &&
            decodingImage_->width() == frame.width && decodingImage_->height() == frame.height)
            return false;
        // The old codec goes first because it was built on the image about to be replaced.
        decodingCodec_.reset();
        decodingImage_ = std::make_unique<dvrImage>(frame.width, frame.height, dvrImage::formatUYVY, 2);
        decodingCodec_ =
            std::make_unique<dvrCodec_ffmpeg>(frame.codecType, decodingImage_.get(), dvrCodec::modeDecoder);
        // The type is recorded before open, so a failed open leaves image and type set without a
        // codec, and the check above refuses matching frames without reopening.
        decodingType_ = frame.codecType;
        if (!decodingCodec_->open()) {
            decodingCodec_.reset();
            return false;
        }
    }
    // receiveStreamFrame limits size to maximumStoredSize, one byte under the compressed buffer's
    // capacity.
    std::memcpy(decodingImage_->compressedBuffer(), frame.data, frame.size);
    decodingImage_->setCompressed(frame.size, frame.keyFrame);
    // A compression slot is held while decompress runs.
    dvrCompressionSlots::Hold slot(dvrCompressionSlots::process());
    return decodingCodec_->decompress();
}

dvrStreamBuffer::AddResult dvrCamera_mpeg4::keep(const StreamFrame& frame, const std::uint8_t* bitmap,
                                                 CaptureTime taken) {
    // The entry is filled outside streamLock_, so only the add and the give-up bookkeeping run
    // under it.
    dvrStreamBuffer::Entry entry;
    entry.seconds = taken.seconds;
    entry.milliseconds = taken.milliseconds;
    entry.size = frame.size;
    entry.keyFrame = frame.keyFrame;
    entry.width = frame.width;
    entry.height = frame.height;
    entry.code = dvrFrameRecord::codeOf(codeOfType(frame.codecType));
    std::memcpy(entry.motion.data(), bitmap, entry.motion.size());

    std::lock_guard<std::mutex> guard(streamLock_);
    // A key frame after a kept group re-arms the warning; after a given-up group givenUpLogged_
    // stays set, so several full groups in a row warn once.
    if (frame.keyFrame) {
        // A run of given-up groups is one episode; a group kept whole ends it.
        if (!groupGivenUp_)
            givenUpLogged_ = false;
        groupGivenUp_ = false;
    }
    dvrStreamBuffer::AddResult added = buffer_.add(entry, frame.data);
    // Every other result, tooLarge and beforeKeyFrame included, returns without logging.
    if (added != dvrStreamBuffer::AddResult::groupGivenUp)
        return added;
    groupGivenUp_ = true;
    if (!givenUpLogged_)
        logWarning(
            "[CAMERA] Camera %s: the stream buffer is full; frames are not kept until the next key frame.\n",
            getName().c_str());
    givenUpLogged_ = true;
    return added;
}

int dvrCamera_mpeg4::storeStreamFrame() {
    dvrFrameSink* sink = dvrFrameSink::current();
    // Without a sink nothing is handed over, and the kept frames stay.
    if (!sink)
        return 0;
    dvrBoard* board = getBoard();
    // The board's ID setting when a board is attached, otherwise the camera's own board id.
    std::uint32_t boardId =
        static_cast<std::uint32_t>(board ? board->getSettings()->getInt("ID") : getBoardId());
    std::uint32_t input = static_cast<std::uint32_t>(getInput());
    dvrFrameRecord record;
    // Board id and input are read before the lock, so it covers only the hand-over.
    std::lock_guard<std::mutex> guard(streamLock_);
    return buffer_.handOver([&](const dvrStreamBuffer::Entry& entry, const std::uint8_t* data) {
        // Reset per entry so no field of the previous entry carries over.
        record = dvrFrameRecord();
        record.compressedSize = static_cast<std::uint32_t>(entry.size);
        record.width = static_cast<std::uint32_t>(entry.width);
        record.height = static_cast<std::uint32_t>(entry.height);
        record.keyFrame = entry.keyFrame ? 1 : 0;
        record.code = entry.code;
        std::copy(entry.motion.begin(), entry.motion.end(), record.motionBitmap.begin());
        record.seconds = static_cast<std::uint32_t>(entry.seconds);
        record.milliseconds = static_cast<std::uint32_t>(entry.milliseconds);
        record.boardId = boardId;
        record.input = input;
        // A false from the sink stops the hand-over at this entry, which waits for the next call.
        return sink->addFrame(record, data, entry.size);
    });
}

bool dvrCamera_mpeg4::hasRefusedStreamFrames() const {
    std::lock_guard<std::mutex> guard(streamLock_);
    return buffer_.isWaitingForStorage();
}

void dvrCamera_mpeg4::resetStream() {
    {
        std::lock_guard<std::mutex> guard(streamLock_);
        // The buffer is cleared and its lock released before decodeLock_ is taken, so the two are
        // never held together here.
        buffer_.clear();
    }
    std::lock_guard<std::recursive_mutex> decodeGuard(decodeLock_);
    // A new connection starts a new stream: the decoder forgets the old one's references.
    decodingCodec_.reset();
    // The next receiveStreamFrame builds a fresh decoder and decoding image.
    decodingImage_.reset();
}

std::size_t dvrCamera_mpeg4::keptFrameCount() const {
    std::lock_guard<std::mutex> guard(streamLock_);
    return buffer_.entryCount();
}
