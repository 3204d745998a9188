#pragma once

#include <atomic>
#include <memory>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/object/dvrNotifier.h"
#include "devices/dvrFrameBuffer.h"
#include "devices/dvrPlaneLayout.h"

// A camera's frame buffers: the ring of capture buffers boards grab into, the reference samples
// for motion detection, the conversion outputs and their work buffers, the compressed-frame
// buffer, the 44 x 36 motion map with its mask and the packed motion bitmap stored with each
// recorded frame. The current capture buffer, the reference and the small buffers are allocated
// at construction; the other ring buffers and the conversion buffers at their first use (most
// cameras never convert), and never again: no buffer is allocated per frame. All access happens
// under the owning camera's image lock. Announces event 2 when destroyed.
//
// The planar formats hold BT.601 limited-range samples like UYVY; their chroma planes are
// (width + 1) / 2 samples wide.
class dvrImage : public dvrNotifier {
public:
    static constexpr int gridColumns = 44;
    static constexpr int gridRows = 36;
    static constexpr int gridCells = gridColumns * gridRows; // 1584
    static constexpr int packedMotionBytes = gridCells / 8;  // 198
    static constexpr int maskParts = 6;                      // "mask0" to "mask5"
    static constexpr int maskRowsPerPart = gridRows / maskParts;
    static constexpr std::size_t maskTextLength = maskRowsPerPart * gridColumns; // 264
    static constexpr int maximumMaskValue = 8;
    // Room for one compressed frame, as the encoders write them ...
    static constexpr std::size_t compressedCapacity = 0x40000;
    // ... and the most the room grows to for frames that arrive compressed (4K key frames).
    static constexpr std::size_t largestCompressedFrame = 4u << 20;
    // Largest picture side accepted.
    static constexpr int maximumSide = 8192;

    // Pixel formats.
    static constexpr int formatUYVY = 2;     // packed 4:2:2: U, Y0, V, Y1
    static constexpr int formatRGB24 = 3;    // R, G, B, top-down
    static constexpr int formatRGB32 = 4;    // four bytes per pixel
    static constexpr int formatBGR24 = 7;    // B, G, R, top-down
    static constexpr int formatPlanar422 = 8; // Y plane, U plane, V plane (each chroma width/2 x height)
    static constexpr int formatPlanar420 = 9; // Y plane, U and V planes of width/2 x height/2
    static constexpr int formatBottomUpBGR24 = 10;

    // Buffer numbers of buffer().
    static constexpr int compressedBufferNumber = 99;
    static constexpr int motionMapNumber = 100;
    static constexpr int previousMotionMapNumber = 101;
    static constexpr int packedMotionNumber = 102;
    static constexpr int unpackedMotionMapNumber = 103;
    static constexpr int maskNumber = 109;
    static constexpr int primaryWorkNumber = 200;
    static constexpr int secondaryWorkNumber = 201;

    using PlaneLayout = dvrPlaneLayout;

    // A side outside 1..maximumSide is taken as 1, an unknown format as UYVY, a ring count is
    // kept within 2..16.
    dvrImage(int width, int height, int format, int ringCount);
    ~dvrImage() override;
    dvrImage(const dvrImage&) = delete;
    dvrImage& operator=(const dvrImage&) = delete;

    static int bytesPerPixel(int format);
    static bool isKnownFormat(int format);
    static bool isPlanar(int format) { return format == formatPlanar422 || format == formatPlanar420; }
    static PlaneLayout planeLayout(int format, int width, int height);
    // Bytes of one width x height frame in the format.
    static std::size_t frameBytes(int format, int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int format() const { return format_; }
    int bytesPerPixel() const { return bytesPerPixel(format_); }
    // Bytes of one frame in the image's own format.
    std::size_t frameSize() const { return frameSize_; }
    PlaneLayout planeLayout() const { return planeLayout(format_, width_, height_); }
    int ringCount() const { return static_cast<int>(ring_.size()); }

    // The buffer for a number: 0 the current capture buffer, 1 the second ring buffer, 2-15 the
    // ring buffer of that number (above 10: minus 10), 99 compressed, 100 motion map, 101 the
    // previous map, 102 packed bitmap, 103 the map after unpacking the bitmap, 109 mask, 200 and
    // 201 the work buffers. Out of range gives the current capture buffer.
    std::uint8_t* buffer(int number);
    std::uint8_t* captureBuffer() { return ring_[0].data(); }
    const std::uint8_t* captureBuffer() const { return ring_[0].data(); }
    // The capture buffer as boards fill it.
    dvrFrameBuffer frameBuffer() {
        return {captureBuffer(), frameSize(), width(), height(), format(), planeLayout()};
    }
    // Bytes each capture buffer holds: the frame, and for the planar formats room for a planar
    // 4:2:2 frame, so that a picture can be unpacked in place before it is exchanged.
    std::size_t captureCapacity() const { return ring_[0].size(); }
    // Makes pixels the current capture buffer and hands the old one back in it, copying nothing;
    // false (and nothing exchanged) unless pixels holds exactly captureCapacity() bytes.
    bool exchangeCaptureBuffer(std::vector<std::uint8_t>& pixels);
    // Conversion outputs and their work buffers: width x height x 4 bytes each.
    std::uint8_t* conversionOutput(bool secondary) { return allocated(secondary ? secondaryOutput_ : primaryOutput_); }
    std::uint8_t* workBuffer(bool secondary) { return allocated(secondary ? secondaryWork_ : primaryWork_); }
    std::size_t conversionBufferSize() const { return conversionSize_; }

    // The compressed frame, written by a codec.
    std::uint8_t* compressedBuffer() { return compressed_.get(); }
    std::size_t compressedSize() const { return compressedSize_; }
    bool isKeyFrame() const { return keyFrame_; }
    // Fails (and changes nothing) when size exceeds the buffer.
    bool setCompressed(std::size_t size, bool keyFrame);
    // Bytes the compressed buffer holds: compressedCapacity until a larger frame needs more.
    std::size_t compressedRoom() const { return compressedRoom_; }
    // Makes room for a compressed frame of size bytes, dropping the buffer's content when it
    // grows; false, changing nothing, above largestCompressedFrame.
    bool reserveCompressed(std::size_t size);

    // The current frame converted to the target format in the chosen output; null when the pair
    // of formats has no conversion.
    std::uint8_t* convert(int targetFormat, bool secondary);

    // Motion amount of the current frame against the reference (mode 2 only; others give 0).
    int detect(int mode, int sensitivityA, int sensitivityB, int noiseFilter, int tolerance);
    // The reference keeps only what detection reads: the sampled component of each cell's 8 x 8
    // block.
    void refreshReference();
    int usedColumns() const { return usedColumns_; }
    int usedRows() const { return usedRows_; }
    const std::uint8_t* motionMap() const { return motion_.data(); }
    const std::uint8_t* previousMotionMap() const { return previousMotion_.data(); }

    // Cells outside the grid are ignored; values above 8 are stored as 8.
    void setMaskCell(int column, int row, int value);
    int maskCell(int column, int row) const;
    // A text of exactly 264 characters ('A' + value per cell) sets six grid rows; anything else
    // leaves the mask unchanged and fails.
    bool loadMaskRows(int part, std::string_view text);
    std::string saveMaskRows(int part) const;

    // Motion map <-> packed bitmap (bit set for cells above 10; unpacking gives 11 or 0).
    void pack();
    void unpack();
    const std::uint8_t* packedMotion() const { return packed_.data(); }
    // Whether a cell whose mask value is exactly 1 shows motion above 9.
    bool motionInZone() const;

    // Set by the capture thread; raised while the frame is being compressed.
    std::atomic<std::uint64_t> frameCounter{0};
    std::atomic<bool> busy{false};

private:
    static constexpr int blockSide = 8;
    static constexpr int blockSamples = blockSide * blockSide;

    std::uint8_t* allocated(std::vector<std::uint8_t>& buffer);
    // Where detection reads the sampled component of pixel (x, y): false for formats it does not
    // read.
    bool sampling(std::size_t& first, std::size_t& step, std::size_t& stride) const;

    int width_;
    int height_;
    int format_;
    std::size_t frameSize_;
    std::size_t conversionSize_;
    // Grid cells over the picture: their size and how many columns and rows it covers.
    int cellWidth_;
    int cellHeight_;
    int gridColumnsUsed_;
    int gridRowsUsed_;
    std::vector<std::vector<std::uint8_t>> ring_;
    std::vector<std::uint8_t> reference_;
    std::vector<std::uint8_t> primaryOutput_, primaryWork_, secondaryOutput_, secondaryWork_;
    // Left unwritten until a codec writes into it: only the pages frames reach become resident.
    std::unique_ptr<std::uint8_t[]> compressed_;
    std::size_t compressedRoom_ = compressedCapacity;
    std::size_t compressedSize_ = 0;
    bool keyFrame_ = false;
    std::vector<std::uint8_t> motion_, previousMotion_, mask_, packed_;
    int usedColumns_ = gridColumns;
    int usedRows_ = gridRows;
};
