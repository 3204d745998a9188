/*
 * Decodes whole JPEG bodies with a libjpeg-turbo decompress handle, either into packed RGB or into
 * Y'CbCr planes. Both paths first pass readHeader(), which checks the markers and the size limits.
 * Both end in finished(), which records the picture's size or, on failure, swaps in a fresh
 * handle. Pictures in samplings other than 4:2:0, 4:2:2 and grey go through decode() into a reused
 * RGB buffer. They are then re-encoded into 4:2:0 planes by a compress handle made on first use.
 */
#include "devices/network/dvrJpegDecoder.h"

#include <turbojpeg.h>

#include <algorithm>

dvrJpegDecoder::dvrJpegDecoder() : handle_(tjInitDecompress()) {}

dvrJpegDecoder::~dvrJpegDecoder() {
    if (handle_)
        tjDestroy(static_cast<tjhandle>(handle_));
    if (encoder_)
        tjDestroy(static_cast<tjhandle>(encoder_));
}

bool dvrJpegDecoder::isComplete(const std::uint8_t* data, std::size_t size) {
    // The body needs the FF D8 start marker. Trailing CR, LF, NUL and space bytes are trimmed
    // before looking for the FF D9 end marker, so a body ending FF D9 0D 0A passes.
    if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    // Some cameras end the body with a line end or padding after the picture.
    std::size_t end = size;
    while (end > 2 && (data[end - 1] == '\r' || data[end - 1] == '\n' || data[end - 1] == 0 || data[end - 1] == ' '))
        --end;
    return end >= 4 && data[end - 2] == 0xFF && data[end - 1] == 0xD9;
}

void dvrJpegDecoder::renew() {
    if (handle_)
        tjDestroy(static_cast<tjhandle>(handle_));
    handle_ = tjInitDecompress();
}

dvrJpegDecoder::Result dvrJpegDecoder::readHeader(const std::uint8_t* data, std::size_t size, int& width,
                                                  int& height, int& subsampling) {
    if (!handle_)
        renew();
    if (!handle_)
        return Result::undecodable;
    // The size bound keeps the later cast to unsigned long exact.
    if (!isComplete(data, size) || size > static_cast<std::size_t>(~0UL >> 1))
        return Result::notJpeg;
    int colorspace = 0;
    if (tjDecompressHeader3(static_cast<tjhandle>(handle_), data, static_cast<unsigned long>(size), &width, &height,
                            &subsampling, &colorspace) != 0) {
        // libjpeg-turbo may leave a handle that failed in a state that refuses every later
        // picture, valid ones too: the next picture gets a fresh one.
        renew();
        return Result::undecodable;
    }
    if (width < 1 || height < 1)
        return Result::undecodable;
    // Side and area are both checked. 4096 x 2160 has no side above 4096, but its 8847360 pixels
    // exceed the 8294400 limit, so it is tooLarge.
    if (width > maximumSide || height > maximumSide || static_cast<long>(width) * height > maximumPixels)
        return Result::tooLarge;
    return Result::decoded;
}

dvrJpegDecoder::Result dvrJpegDecoder::decode(const std::uint8_t* data, std::size_t size, dvrRgbPicture& picture) {
    int width = 0;
    int height = 0;
    int subsampling = 0;
    Result header = readHeader(data, size, width, height, subsampling);
    if (header != Result::decoded)
        return header;
    picture.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // A row pitch of width * 3 matches the buffer. TJFLAG_STOPONWARNING makes a corrupt or cut-off
    // stream fail instead of decoding with warnings.
    const bool decoded = tjDecompress2(static_cast<tjhandle>(handle_), data, static_cast<unsigned long>(size),
                                       picture.pixels.data(), width, width * 3, height, TJPF_RGB,
                                       TJFLAG_STOPONWARNING) == 0;
    return finished(decoded, width, height, picture.width, picture.height);
}

dvrJpegDecoder::Result dvrJpegDecoder::decodePlanes(const std::uint8_t* data, std::size_t size,
                                                    dvrPlanarPicture& picture) {
    int width = 0;
    int height = 0;
    int subsampling = 0;
    Result header = readHeader(data, size, width, height, subsampling);
    if (header != Result::decoded)
        return header;
    // Example: 641 x 481 at 4:2:0 gives luma 308321 and chroma planes of 321 x 241 = 77361 each.
    // The buffer is 308321 + 2 x 321 x 481 = 617123 bytes, of which the three planes use 463043.
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const int chromaWidth = (width + 1) / 2;
    const bool fullHeight = subsampling == TJSAMP_422;
    const int chromaRows = fullHeight ? height : (height + 1) / 2;
    const std::size_t chroma = static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>(chromaRows);
    picture.pixels.resize(luma + 2 * static_cast<std::size_t>(chromaWidth) * static_cast<std::size_t>(height));
    unsigned char* planes[3] = {picture.pixels.data(), picture.pixels.data() + luma,
                                picture.pixels.data() + luma + chroma};
    int strides[3] = {width, chromaWidth, chromaWidth};
    bool decoded = false;
    if (subsampling == TJSAMP_420 || subsampling == TJSAMP_422 || subsampling == TJSAMP_GRAY) {
        decoded = tjDecompressToYUVPlanes(static_cast<tjhandle>(handle_), data, static_cast<unsigned long>(size),
                                          planes, width, strides, height, TJFLAG_STOPONWARNING) == 0;
        // A grey picture has no chroma: neutral.
        if (decoded && subsampling == TJSAMP_GRAY)
            std::fill(planes[1], planes[1] + 2 * chroma, std::uint8_t{128});
    } else {
        decoded = decodeThroughRgb(data, size, planes, strides);
    }
    picture.chromaFullHeight = fullHeight;
    return finished(decoded, width, height, picture.width, picture.height);
}

dvrJpegDecoder::Result dvrJpegDecoder::finished(bool decoded, int width, int height, int& pictureWidth,
                                                int& pictureHeight) {
    // A failed decode leaves the picture with zero size even though its buffer was resized.
    pictureWidth = decoded ? width : 0;
    pictureHeight = decoded ? height : 0;
    if (decoded)
        return Result::decoded;
    renew();
    return Result::undecodable;
}

bool dvrJpegDecoder::decodeThroughRgb(const std::uint8_t* data, std::size_t size, unsigned char* planes[3],
                                      int strides[3]) {
    if (!encoder_)
        encoder_ = tjInitCompress();
    if (!encoder_)
        return false;
    dvrRgbPicture rgb;
    // Swapping rgb_ in and out keeps its allocation from one call to the next. The nested decode()
    // may also renew handle_ on failure.
    rgb.pixels.swap(rgb_);
    bool converted = decode(data, size, rgb) == Result::decoded &&
                     tjEncodeYUVPlanes(static_cast<tjhandle>(encoder_), rgb.pixels.data(), rgb.width, rgb.width * 3,
                                       rgb.height, TJPF_RGB, planes, strides, TJSAMP_420, 0) == 0;
    rgb_.swap(rgb.pixels);
    return converted;
}
