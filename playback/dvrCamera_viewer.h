#pragma once

#include <atomic>
#include <cstdint>

#include "cameras/capture/dvrFrameRecord.h"
#include "cameras/dvrCamera.h"
#include "cameras/image/dvrImage.h"
#include "playback/dvrCameraPair.h"
#include "playback/dvrFrameStore.h"
#include "storage/dvrStoredRecord.h"

// The camera a playback view decodes one recorded camera into: no board, a frame store of that
// camera's stored frames, and the image camera windows show like a live camera's. Its format is
// UYVY only. showAt and the frame store run on the view's worker thread; windows take the image
// lock to read the picture.
class dvrCamera_viewer : public dvrCamera {
public:
    // Frames larger than storage reads (a camera's 4K key frame fits), or pictures wider or higher
    // than an image can be, are not decoded.
    static constexpr std::uint32_t largestFrame = dvrStoredRecord::maximumReadBytes;
    static_assert(largestFrame <= dvrImage::largestCompressedFrame, "a stored frame fits the image's compressed room");

    explicit dvrCamera_viewer(dvrCameraPair camera);
    // One whose pictures come from a board (another recorder's).
    dvrCamera_viewer(dvrCameraPair camera, dvrBoard* board);
    ~dvrCamera_viewer() override;

    dvrCameraPair camera() const { return camera_; }
    dvrFrameStore& frameStore() { return store_; }

    // Decodes what the picture at the position needs; true when a decoded picture shows motion
    // in a cell its search mask marks.
    bool showAt(std::int64_t seconds, int milliseconds);

    // Frames decoded and pictures shown since construction; the time of the last shown picture.
    std::uint64_t decodedFrames() const { return decoded_.load(); }
    std::uint64_t shownPictures() const { return shown_.load(); }
    std::int64_t lastShownMilliseconds() const { return lastShown_.load(); }

private:
    // Image lock and codec lock held: the decoder and image for a frame of this size and codec;
    // false when none can be made.
    bool prepareDecoder(const dvrFrameRecord& header);

    const dvrCameraPair camera_;
    dvrFrameStore store_;
    // Whether the decoder's state is that of the entry the store shows last.
    bool decoderFollows_ = false;
    int decoderWidth_ = 0;
    int decoderHeight_ = 0;
    std::string decoderCode_;
    std::atomic<std::uint64_t> decoded_{0};
    std::atomic<std::uint64_t> shown_{0};
    std::atomic<std::int64_t> lastShown_{0};
};
