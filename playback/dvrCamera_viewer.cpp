/*
 * Replays one recorded camera through a decoder into the image that windows read. showAt asks the
 * frame store for a plan of frame indices ending at the wanted position. It reads those frames
 * before taking any lock, then, holding the codec lock and the image lock, feeds them to the
 * decoder in order. Only the last frame of the plan becomes a picture. decoderFollows_ records
 * whether the decoder's state continues from the picture shown last, so that a later plan may
 * start without a key frame. prepareDecoder rebuilds the image and codec whenever the frame size
 * or codec changes.
 */
#include "playback/dvrCamera_viewer.h"

#include <cstring>
#include <mutex>

#include "cameras/codec/dvrCodec.h"
#include "cameras/image/dvrImage.h"
#include "playback/dvrStoredFrame.h"

dvrCamera_viewer::dvrCamera_viewer(dvrCameraPair camera) : dvrCamera_viewer(camera, nullptr) {}

dvrCamera_viewer::dvrCamera_viewer(dvrCameraPair camera, dvrBoard* board) : dvrCamera(board), camera_(camera) {
    // The supported format is added before the format setting is declared and set.
    addSupportedFormat(dvrImage::formatUYVY);
    declareFormatSetting();
    setFormat(dvrImage::formatUYVY);
    setPlaybackMode(true);
}

dvrCamera_viewer::~dvrCamera_viewer() { stop(); }

// Keeps the current image and codec only when both exist and the width, height and codec text all
// match the frame.
bool dvrCamera_viewer::prepareDecoder(const dvrFrameRecord& header) {
    const std::string code = header.codeText();
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    if (getImage() && getCodec() && width == decoderWidth_ && height == decoderHeight_ && code == decoderCode_)
        return true;
    releaseCodec();
    releaseImage();
    // The code is cleared before the rebuild, so a rebuild that fails never matches on the next
    // call.
    decoderCode_.clear();
    if (!createImage(width, height, dvrImage::formatUYVY))
        return false;
    if (!setCodec(code, remoteCodecMode, -1) || !getCodec())
        return false;
    decoderWidth_ = width;
    decoderHeight_ = height;
    decoderCode_ = code;
    return true;
}

bool dvrCamera_viewer::showAt(std::int64_t seconds, int milliseconds) {
    // An empty plan changes nothing, and decoderFollows_ keeps its value.
    const std::vector<std::size_t> plan = store_.framesToShow(seconds, milliseconds, decoderFollows_);
    if (plan.empty())
        return false;
    // Frames whose copies were let go are read again before any camera lock is taken: windows
    // wait for the image lock, never for a disk.
    std::vector<const dvrStoredFrame*> frames;
    for (std::size_t index : plan) {
        const dvrStoredFrame* frame = store_.frameOf(index);
        // The first frame that cannot be read ends the list. The frames before it are still
        // decoded, but no picture is shown. For example, in a plan of 5 where the third frame is
        // missing, two frames are decoded and complete stays false.
        if (!frame)
            break;
        frames.push_back(frame);
    }
    bool hit = false;
    bool complete = frames.size() == plan.size();
    {
        std::lock_guard<std::recursive_mutex> codecGuard(codecLock());
        std::lock_guard<std::recursive_mutex> imageGuard(imageLock());
        // Unless the plan continues from the picture shown last, it starts a new sequence.
        bool fresh = !decoderFollows_ || store_.descriptorOf(plan.front()).keyFrame;
        decoderFollows_ = false;
        for (std::size_t step = 0; step < frames.size(); ++step) {
            const std::size_t index = plan[step];
            // Only the frame at the position becomes the picture; those before it only feed the decoder.
            const bool shownFrame = step + 1 == plan.size();
            const dvrStoredFrame* frame = frames[step];
            const dvrFrameRecord& header = frame->header();
            // Frames that are too large or have impossible dimensions end the plan before anything
            // is copied.
            if (header.compressedSize > largestFrame || header.width == 0 || header.height == 0 ||
                header.width > dvrImage::maximumSide || header.height > dvrImage::maximumSide) {
                complete = false;
                break;
            }
            const bool keyFrame = store_.descriptorOf(index).keyFrame;
            const bool changed = static_cast<int>(header.width) != decoderWidth_ ||
                                 static_cast<int>(header.height) != decoderHeight_ ||
                                 header.codeText() != decoderCode_;
            // A new size or codec, or a missing codec, forces a restart on this frame.
            if (changed || !getCodec())
                fresh = true;
            // A decoder that starts anew must start on a key frame.
            if ((fresh && !keyFrame) || !prepareDecoder(header)) {
                complete = false;
                break;
            }
            dvrImage* image = getImage();
            if (!image->reserveCompressed(frame->dataSize())) {
                complete = false;
                break;
            }
            std::memcpy(image->compressedBuffer(), frame->data(), frame->dataSize());
            image->setCompressed(frame->dataSize(), keyFrame);
            // The stored motion bitmap is copied into the image's packed motion buffer and then
            // unpacked, so that motionInZone can test it.
            std::memcpy(image->buffer(dvrImage::packedMotionNumber), header.motionBitmap.data(),
                        dvrImage::packedMotionBytes);
            image->unpack();
            // Earlier frames only advance the decoder's state without producing a picture.
            if (!(shownFrame ? getCodec()->decompress() : getCodec()->decompressWithoutPicture())) {
                complete = false;
                break;
            }
            fresh = false;
            ++decoded_;
            // Counted like a captured frame, so whoever copies the picture sees that it is new.
            if (shownFrame)
                ++image->frameCounter;
            // Motion counts from every decoded frame, not only from the shown one.
            if (image->motionInZone())
                hit = true;
        }
        // The decoder follows only when the whole plan was decoded. Any break makes the next plan
        // start over on a key frame.
        decoderFollows_ = complete;
    }
    if (complete) {
        ++shown_;
        // For example, 100 seconds and 250 milliseconds are stored as 100250.
        lastShown_ = seconds * 1000 + milliseconds;
    }
    // Runs after the locks are released, whether or not the plan succeeded.
    store_.releaseOlderGroups();
    return hit;
}
