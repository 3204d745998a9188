#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "devices/network/dvrPlanarPicture.h"
#include "devices/network/dvrRgbPicture.h"

// Decodes complete JPEG pictures with libjpeg-turbo, into RGB or into the Y'CbCr planes the
// picture is stored in (no colour conversion, no chroma upsampling). A body that does not start with
// the start-of-image marker and end with the end-of-image marker, a picture outside the size
// limits, and any decoder warning (a corrupt or cut-off stream) are refused; a refusal never
// affects the next picture. One decoder per thread.
class dvrJpegDecoder {
public:
    // Largest side, and largest picture (3840 x 2160): the camera keeps several buffers of this
    // size, so anything bigger is refused before a single pixel is decoded.
    static constexpr int maximumSide = 4096;
    static constexpr long maximumPixels = 3840L * 2160L;

    enum class Result { decoded, notJpeg, tooLarge, undecodable };

    dvrJpegDecoder();
    ~dvrJpegDecoder();
    dvrJpegDecoder(const dvrJpegDecoder&) = delete;
    dvrJpegDecoder& operator=(const dvrJpegDecoder&) = delete;

    // The picture keeps its buffer between calls, so steady decoding allocates nothing.
    Result decode(const std::uint8_t* data, std::size_t size, dvrRgbPicture& picture);
    // 4:2:0 and 4:2:2 pictures as they are; grey pictures with neutral chroma; the rarer
    // samplings through RGB into 4:2:0.
    Result decodePlanes(const std::uint8_t* data, std::size_t size, dvrPlanarPicture& picture);

    // Whether the bytes are framed as one whole JPEG picture (trailing line ends allowed).
    static bool isComplete(const std::uint8_t* data, std::size_t size);

private:
    // Replaces the handle by a fresh one.
    void renew();
    // The picture's size on success; otherwise no size and a fresh handle for the next picture.
    Result finished(bool decoded, int width, int height, int& pictureWidth, int& pictureHeight);
    // Checks the frame and reads its header; Result::decoded when the picture may be decoded.
    Result readHeader(const std::uint8_t* data, std::size_t size, int& width, int& height, int& subsampling);
    // Decodes a picture of another sampling into RGB, then into full-range 4:2:0 planes.
    bool decodeThroughRgb(const std::uint8_t* data, std::size_t size, unsigned char* planes[3], int strides[3]);

    void* handle_ = nullptr;
    void* encoder_ = nullptr;
    std::vector<std::uint8_t> rgb_;
};
