#include "cameras/stream/dvrMpeg4Splitter.h"

#include <algorithm>

namespace {

// Chunks are taken in pieces of at most this size, so the pending bytes stay within the frame
// limit plus one piece however large a chunk is.
constexpr std::size_t pieceSize = 65536;

bool isStartCode(const std::uint8_t* bytes) {
    return bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1;
}

} // namespace

dvrMpeg4Splitter::dvrMpeg4Splitter(std::size_t maximumFrameSize) : maximumFrameSize_(maximumFrameSize) {
    pending_.reserve(std::min<std::size_t>(maximumFrameSize_ + pieceSize, 1u << 20));
}

void dvrMpeg4Splitter::reset() {
    pending_.clear();
    scanned_ = 0;
    synchronised_ = false;
    hasVop_ = false;
    vopOffset_ = 0;
}

void dvrMpeg4Splitter::feed(const std::uint8_t* data, std::size_t size, const FrameHandler& handler) {
    while (size > 0) {
        std::size_t piece = std::min(size, pieceSize);
        pending_.insert(pending_.end(), data, data + piece);
        data += piece;
        size -= piece;
        scan(handler);
        if (!synchronised_)
            skipUnsynchronised();
        else if (pending_.size() > maximumFrameSize_ + 3)
            dropOversize(); // the last three bytes may begin the next start code
    }
}

void dvrMpeg4Splitter::scan(const FrameHandler& handler) {
    // Before synchronisation the search begins at 0; afterwards past the frame's own start code.
    std::size_t position = std::max<std::size_t>(scanned_, synchronised_ ? 1 : 0);
    while (position + 4 <= pending_.size()) {
        const std::uint8_t* bytes = pending_.data() + position;
        if (bytes[2] > 1) {
            // No start code can begin at position, position + 1 or position + 2.
            position += 3;
            continue;
        }
        if (!isStartCode(bytes)) {
            ++position;
            continue;
        }
        std::uint8_t code = bytes[3];
        if (!synchronised_) {
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(position));
            synchronised_ = true;
            hasVop_ = code == vopCode;
            vopOffset_ = 0;
            position = 4;
            continue;
        }
        if (code == vopCode && !hasVop_) {
            // The VOP the headers in front belong to.
            hasVop_ = true;
            vopOffset_ = position;
        } else if (hasVop_) {
            finish(position, handler);
            hasVop_ = code == vopCode;
            vopOffset_ = 0;
            position = 4;
            continue;
        }
        position += 4;
    }
    scanned_ = position;
}

void dvrMpeg4Splitter::finish(std::size_t end, const FrameHandler& handler) {
    Frame frame;
    frame.data = pending_.data();
    frame.size = end;
    // The two bits after the VOP code give the coding type; a VOP cut off before them is no key.
    frame.keyFrame = vopOffset_ + 4 < end && (pending_[vopOffset_ + 4] >> 6) == 0;
    if (end > maximumFrameSize_) {
        countOversize();
    } else {
        if (waitingForKey_ && frame.keyFrame)
            waitingForKey_ = false;
        if (!waitingForKey_)
            handler(frame);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(end));
}

void dvrMpeg4Splitter::countOversize() {
    ++oversizeFrames_;
    if (!waitingForKey_)
        ++oversizeEpisodes_;
    waitingForKey_ = true;
}

void dvrMpeg4Splitter::dropOversize() {
    countOversize();
    skipUnsynchronised();
}

void dvrMpeg4Splitter::skipUnsynchronised() {
    // Keep the last three bytes: they may be the beginning of the next start code.
    std::size_t keep = std::min<std::size_t>(3, pending_.size());
    pending_.erase(pending_.begin(), pending_.end() - static_cast<std::ptrdiff_t>(keep));
    scanned_ = 0;
    synchronised_ = false;
    hasVop_ = false;
    vopOffset_ = 0;
}
