/*
 * Implements dvrImage. The constructor fixes the sizes, fills the capture buffer with black and
 * lays the motion grid over the picture, and buffer() maps numbers onto the ring, map and work
 * buffers, creating ring and conversion buffers lazily. detect() compares one sampled component of
 * each grid cell's 8 x 8 block in the capture buffer with the copy refreshReference() last took;
 * until the first refresh that copy is all zeros. The mask and the packed bitmap convert to and
 * from text and bits.
 */
#include "cameras/image/dvrImage.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cameras/image/dvrPixelConversion.h"
#include "core/object/dvrEvents.h"

namespace {

// Out of range becomes 1, not the nearest bound: 0 and 9000 both give 1.
int clampSide(int side) { return side >= 1 && side <= dvrImage::maximumSide ? side : 1; }

// The sum of |current - reference| >> shift over eight neighbouring samples: a whole row of a
// cell's block in a planar picture, the most frequent case by far.
inline int wholeRowDifference(const std::uint8_t* current, const std::uint8_t* reference, int shift) {
#if defined(__SSE2__)
    // Eight bytes go into the low half, with the high half zero. Of the two saturating
    // subtractions one is always zero, so their OR is the absolute difference of each byte pair.
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(current));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reference));
    __m128i difference = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
    // Bytes shifted as 16-bit lanes; the bits that come over from the neighbouring byte are masked.
    difference = _mm_and_si128(_mm_srl_epi16(difference, _mm_cvtsi32_si128(shift)),
                               _mm_set1_epi8(static_cast<char>(0xFF >> shift)));
    // Summing absolute differences against zero adds the eight shifted differences; the zero high
    // half adds nothing, so the low 32 bits hold the row total, at most 8 x 255.
    return _mm_cvtsi128_si32(_mm_sad_epu8(difference, _mm_setzero_si128()));
#else
    int sum = 0;
    for (int x = 0; x < 8; ++x) {
        int difference = current[x] - reference[x];
        sum += (difference < 0 ? -difference : difference) >> shift;
    }
    return sum;
#endif
}

} // namespace

// RGB32 and bottom-up BGR24 count as known, so the constructor keeps them, but sampling() rejects
// them and detect() then returns 0.
bool dvrImage::isKnownFormat(int format) {
    switch (format) {
    case formatUYVY:
    case formatRGB24:
    case formatRGB32:
    case formatBGR24:
    case formatPlanar422:
    case formatPlanar420:
    case formatBottomUpBGR24:
        return true;
    default:
        return false;
    }
}

// UYVY, both planar formats and unknown formats give 2; for planar formats planeLayout() does not
// use it and sampling() replaces it with 1.
int dvrImage::bytesPerPixel(int format) {
    switch (format) {
    case formatRGB24:
    case formatBGR24:
    case formatBottomUpBGR24:
        return 3;
    case formatRGB32:
        return 4;
    default:
        return 2;
    }
}

// Non-planar formats set only plane 0's stride and rows. Planar chroma width rounds up, and 4:2:0
// also halves the rows rounding up: 5 x 3 in 4:2:0 gives 3 x 2 chroma planes, U at 15 and V at 21.
dvrImage::PlaneLayout dvrImage::planeLayout(int format, int width, int height) {
    PlaneLayout layout;
    if (!isPlanar(format)) {
        layout.stride[0] = width * bytesPerPixel(format);
        layout.rows[0] = height;
        return layout;
    }
    const int chromaWidth = (width + 1) / 2;
    const int chromaRows = format == formatPlanar420 ? (height + 1) / 2 : height;
    layout.count = 3;
    layout.stride[0] = width;
    layout.rows[0] = height;
    for (int plane = 1; plane < 3; ++plane) {
        layout.stride[plane] = chromaWidth;
        layout.rows[plane] = chromaRows;
    }
    layout.offset[1] = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    layout.offset[2] = layout.offset[1] + static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>(chromaRows);
    return layout;
}

// The end of the last plane: 5 x 3 in 4:2:0 gives 21 + 3 x 2 = 27 bytes, 640 x 480 in 4:2:2 gives
// 460800 + 320 x 480 = 614400.
std::size_t dvrImage::frameBytes(int format, int width, int height) {
    const PlaneLayout layout = planeLayout(format, width, height);
    const int last = layout.count - 1;
    return layout.offset[last] +
           static_cast<std::size_t>(layout.stride[last]) * static_cast<std::size_t>(layout.rows[last]);
}

// The initialisers read the already-clamped width_, height_ and format_, so those members must
// stay declared before frameSize_ and conversionSize_.
dvrImage::dvrImage(int width, int height, int format, int ringCount)
    : width_(clampSide(width)), height_(clampSide(height)), format_(isKnownFormat(format) ? format : formatUYVY),
      frameSize_(frameBytes(format_, width_, height_)),
      conversionSize_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4) {
    // Only ring_[0] gets memory here; the other ring buffers stay empty until buffer() first asks
    // for them.
    ring_.resize(static_cast<std::size_t>(std::clamp(ringCount, 2, 16)));
    // A planar picture may arrive as 4:2:2 and be halved in place before it is exchanged.
    ring_[0].assign(isPlanar(format_) ? std::max(frameSize_, frameBytes(formatPlanar422, width_, height_)) : frameSize_,
                    0);

    // Cell sides are the picture divided by the grid, rounded up, and only columns and rows whose
    // cells end inside the picture are used. Example width 640: cells are (640 + 43) / 44 = 15
    // wide, and the loop drops columns until 42 x 15 = 630 fits, leaving the last 10 pixels
    // outside the grid.
    cellWidth_ = (width_ + gridColumns - 1) / gridColumns;
    cellHeight_ = (height_ + gridRows - 1) / gridRows;
    gridColumnsUsed_ = gridColumns;
    for (int product = gridColumns * cellWidth_; width_ < product; product -= cellWidth_)
        --gridColumnsUsed_;
    gridRowsUsed_ = gridRows;
    for (int product = gridRows * cellHeight_; height_ < product; product -= cellHeight_)
        --gridRowsUsed_;
    // Blocks are indexed by row x gridColumns + column over the full 44 x 36 grid; unused cells
    // are never refreshed or compared.
    reference_.assign(static_cast<std::size_t>(gridCells) * blockSamples, 0);

    compressed_ = std::make_unique_for_overwrite<std::uint8_t[]>(compressedCapacity);
    motion_.assign(gridCells, 0);
    previousMotion_.assign(gridCells, 0);
    mask_.assign(gridCells, 0);
    packed_.assign(packedMotionBytes, 0);
    if (format_ == formatUYVY) {
        // Black in UYVY: neutral chroma, zero luminance.
        std::uint8_t* capture = ring_[0].data();
        for (std::size_t i = 0; i + 1 < frameSize_; i += 2) {
            capture[i] = 0x80;
            capture[i + 1] = 0x00;
        }
    } else if (isPlanar(format_)) {
        // The same black in planes: zero luminance, neutral chroma planes after it.
        const std::size_t chroma = planeLayout().offset[1];
        std::fill(ring_[0].begin() + static_cast<std::ptrdiff_t>(chroma),
                  ring_[0].begin() + static_cast<std::ptrdiff_t>(frameSize_), std::uint8_t{0x80});
    }
}

dvrImage::~dvrImage() { announceDestruction(); }

// The first call sizes the buffer at width x height x 4 bytes; later calls return the same memory,
// so its contents persist between conversions.
std::uint8_t* dvrImage::allocated(std::vector<std::uint8_t>& buffer) {
    if (buffer.empty())
        buffer.assign(conversionSize_, 0);
    return buffer.data();
}

// Fixed numbers come first; 103 unpacks the bitmap into the motion map, overwriting what detect()
// left there. Then 11-15 become 1-5, and a number outside the ring, such as 14 with a ring of
// four, gives the capture buffer. A ring buffer is created zero-filled at first request, as large
// as the capture buffer.
std::uint8_t* dvrImage::buffer(int number) {
    switch (number) {
    case compressedBufferNumber:
        return compressed_.get();
    case motionMapNumber:
        return motion_.data();
    case previousMotionMapNumber:
        return previousMotion_.data();
    case packedMotionNumber:
        return packed_.data();
    case unpackedMotionMapNumber:
        unpack();
        return motion_.data();
    case maskNumber:
        return mask_.data();
    case primaryWorkNumber:
        return workBuffer(false);
    case secondaryWorkNumber:
        return workBuffer(true);
    default:
        break;
    }
    if (number > 10 && number <= 15)
        number -= 10;
    if (number < 0 || number >= static_cast<int>(ring_.size()))
        return ring_[0].data();
    std::vector<std::uint8_t>& ring = ring_[static_cast<std::size_t>(number)];
    if (ring.empty())
        ring.assign(ring_[0].size(), 0);
    return ring.data();
}

bool dvrImage::exchangeCaptureBuffer(std::vector<std::uint8_t>& pixels) {
    // The capture capacity, not frameSize_: planar images include the 4:2:2 room.
    if (pixels.size() != ring_[0].size())
        return false;
    ring_[0].swap(pixels);
    return true;
}

bool dvrImage::setCompressed(std::size_t size, bool keyFrame) {
    if (size > compressedRoom_)
        return false;
    compressedSize_ = size;
    keyFrame_ = keyFrame;
    return true;
}

// Growth at least doubles, capped at largestCompressedFrame: from 262144 bytes, a 300000-byte
// frame makes room for 524288. The array is replaced, so pointers taken from compressedBuffer()
// before growth no longer point into it.
bool dvrImage::reserveCompressed(std::size_t size) {
    if (size > largestCompressedFrame)
        return false;
    if (size > compressedRoom_) {
        // Doubled at least, so that key frames growing a little at a time reallocate seldom.
        compressedRoom_ = std::min(largestCompressedFrame, std::max(size, 2 * compressedRoom_));
        compressed_ = std::make_unique_for_overwrite<std::uint8_t[]>(compressedRoom_);
        compressedSize_ = 0;
    }
    return true;
}

// Reads the capture buffer in the image's own format; output and work buffers are allocated even
// when the pair of formats has no conversion.
std::uint8_t* dvrImage::convert(int targetFormat, bool secondary) {
    std::uint8_t* output = conversionOutput(secondary);
    std::uint8_t* work = workBuffer(secondary);
    bool converted = dvrPixelConversion::convert(captureBuffer(), format_, output, targetFormat, work, width_, height_);
    return converted ? output : nullptr;
}

// UYVY reads the Y byte at offset 1 every 2 bytes; RGB24 and BGR24 both read red, at offset 0 or 2
// every 3 bytes; planar formats read the luminance plane byte by byte.
bool dvrImage::sampling(std::size_t& first, std::size_t& step, std::size_t& stride) const {
    first = 0;
    step = static_cast<std::size_t>(bytesPerPixel());
    switch (format_) {
    case formatUYVY:
        first = 1;
        break;
    case formatRGB24:
        break;
    case formatBGR24:
        first = 2;
        break;
    case formatPlanar422:
    case formatPlanar420:
        // The luminance plane comes first.
        step = 1;
        break;
    default:
        return false;
    }
    stride = static_cast<std::size_t>(width_) * step;
    return true;
}

// Rewrites only the blocks of used cells, copying planar rows with memcpy and packed formats
// sample by sample; a format sampling() rejects leaves the reference as it was.
void dvrImage::refreshReference() {
    std::size_t first = 0, step = 0, stride = 0;
    if (!sampling(first, step, stride))
        return;
    const std::uint8_t* current = ring_[0].data();
    for (int row = 0; row < gridRowsUsed_; ++row) {
        const int top = row * cellHeight_;
        const int blockRows = std::min(blockSide, height_ - top);
        for (int column = 0; column < gridColumnsUsed_; ++column) {
            const int left = column * cellWidth_;
            const int blockColumns = std::min(blockSide, width_ - left);
            std::uint8_t* kept = &reference_[static_cast<std::size_t>(row * gridColumns + column) * blockSamples];
            for (int y = 0; y < blockRows; ++y) {
                const std::uint8_t* sample = current + first + static_cast<std::size_t>(top + y) * stride +
                                             static_cast<std::size_t>(left) * step;
                if (step == 1) {
                    std::memcpy(kept + y * blockSide, sample, static_cast<std::size_t>(blockColumns));
                    continue;
                }
                for (int x = 0; x < blockColumns; ++x, sample += step)
                    kept[y * blockSide + x] = *sample;
            }
        }
    }
}

// The map moves to the previous map and is cleared on every call, even when the mode or parameters
// then make it return 0.
int dvrImage::detect(int mode, int sensitivityA, int sensitivityB, int noiseFilter, int tolerance) {
    std::memcpy(previousMotion_.data(), motion_.data(), gridCells);
    std::memset(motion_.data(), 0, gridCells);
    if (mode != 2)
        return 0;
    // Sensitivities below 1 become 1, keeping the divisions defined; a shift above 7 ends
    // detection, a negative one becomes 0.
    sensitivityA = std::max(sensitivityA, 1);
    sensitivityB = std::max(sensitivityB, 1);
    if (noiseFilter > 7)
        return 0;
    noiseFilter = std::max(noiseFilter, 0);

    std::size_t first = 0, step = 0, stride = 0;
    if (!sampling(first, step, stride))
        return 0;
    usedColumns_ = gridColumnsUsed_;
    usedRows_ = gridRowsUsed_;

    const std::uint8_t* current = ring_[0].data();
    long total = 0;
    for (int row = 0; row < gridRowsUsed_; ++row) {
        const int top = row * cellHeight_;
        // Cells smaller than the 8 x 8 sample block are clipped to the picture.
        const int blockRows = std::min(blockSide, height_ - top);
        for (int column = 0; column < gridColumnsUsed_; ++column) {
            const int index = row * gridColumns + column;
            // Any non-zero mask value excludes the cell, which keeps its cleared 0.
            if (mask_[static_cast<std::size_t>(index)] != 0)
                continue;
            const int left = column * cellWidth_;
            // A block starts at its cell's corner and is clipped only at the picture edge, so with
            // cells narrower than 8 it reaches into the next cells.
            const int blockColumns = std::min(blockSide, width_ - left);
            const std::uint8_t* kept = &reference_[static_cast<std::size_t>(index) * blockSamples];
            int sum = 0;
            for (int y = 0; y < blockRows; ++y) {
                const std::uint8_t* sample = current + first + static_cast<std::size_t>(top + y) * stride +
                                             static_cast<std::size_t>(left) * step;
                const std::uint8_t* reference = kept + y * blockSide;
                // The vector path reads eight consecutive samples, so only planar rows of an
                // unclipped block take it.
                if (step == 1 && blockColumns == blockSide) {
                    sum += wholeRowDifference(sample, reference, noiseFilter);
                    continue;
                }
                for (int x = 0; x < blockColumns; ++x, sample += step) {
                    int difference = *sample - reference[x];
                    sum += (difference < 0 ? -difference : difference) >> noiseFilter;
                }
            }
            // Example: a block sum of 100 with sensitivityA 8 gives 12; values below 3 count as no
            // motion, and 255 caps a cell.
            int value = std::min(sum / sensitivityA, 255);
            if (value < 3)
                value = 0;
            motion_[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(value);
            total += value;
        }
    }
    // Total 240 with sensitivityB 16 gives 15: reported for tolerance 10, 0 for tolerance 15.
    long amount = total / sensitivityB;
    return amount > tolerance ? static_cast<int>(amount) : 0;
}

void dvrImage::setMaskCell(int column, int row, int value) {
    if (column < 0 || column >= gridColumns || row < 0 || row >= gridRows)
        return;
    mask_[static_cast<std::size_t>(row * gridColumns + column)] =
        static_cast<std::uint8_t>(std::clamp(value, 0, maximumMaskValue));
}

int dvrImage::maskCell(int column, int row) const {
    if (column < 0 || column >= gridColumns || row < 0 || row >= gridRows)
        return 0;
    return mask_[static_cast<std::size_t>(row * gridColumns + column)];
}

// Part p covers grid rows 6p to 6p + 5 as one contiguous run of the row-major mask. Each character
// minus 'A' is clamped to 0..8, so 'C' is 2, 'Z' is 8 and characters below 'A' give 0. The checks
// come before any write.
bool dvrImage::loadMaskRows(int part, std::string_view text) {
    if (part < 0 || part >= maskParts || text.size() != maskTextLength)
        return false;
    std::size_t first = static_cast<std::size_t>(part) * maskTextLength;
    for (std::size_t i = 0; i < maskTextLength; ++i)
        mask_[first + i] = static_cast<std::uint8_t>(std::clamp(text[i] - 'A', 0, maximumMaskValue));
    return true;
}

// Values never exceed 8, so the text uses 'A' to 'I'; an invalid part gives an empty string.
std::string dvrImage::saveMaskRows(int part) const {
    if (part < 0 || part >= maskParts)
        return std::string();
    std::string text(maskTextLength, 'A');
    std::size_t first = static_cast<std::size_t>(part) * maskTextLength;
    for (std::size_t i = 0; i < maskTextLength; ++i)
        text[i] = static_cast<char>('A' + mask_[first + i]);
    return text;
}

// Cell c sets bit c % 8, counting from the least significant, of byte c / 8: cell 13 is bit 5 of
// byte 1.
void dvrImage::pack() {
    std::memset(packed_.data(), 0, packedMotionBytes);
    for (int cell = 0; cell < gridCells; ++cell)
        if (motion_[static_cast<std::size_t>(cell)] > 10)
            packed_[static_cast<std::size_t>(cell / 8)] |= static_cast<std::uint8_t>(1u << (cell % 8));
}

// 11 rather than 1, so that pack() rebuilds the same bitmap and motionInZone() counts the cell.
void dvrImage::unpack() {
    for (int cell = 0; cell < gridCells; ++cell)
        motion_[static_cast<std::size_t>(cell)] =
            (packed_[static_cast<std::size_t>(cell / 8)] >> (cell % 8)) & 1 ? 11 : 0;
}

// Reads the map as it stands; detect() leaves masked cells at 0, so a cell marked 1 shows motion
// only once unpack() has filled the map.
bool dvrImage::motionInZone() const {
    for (int cell = 0; cell < gridCells; ++cell)
        if (mask_[static_cast<std::size_t>(cell)] == 1 && motion_[static_cast<std::size_t>(cell)] > 9)
            return true;
    return false;
}
