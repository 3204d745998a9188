/*
 * Encodes the synthetic scene through the recorder's MPEG-4 codec into a list of frames, each with
 * its compressed bytes and key-frame flag. join then lays such a list end to end into one stream
 * closed by an end-of-sequence code.
 */
#include "tests/support/cameras/dvrTestMpeg4Stream.h"

#include "cameras/codec/dvrCodec.h"
#include "cameras/image/dvrImage.h"
#include "tests/support/cameras/dvrSyntheticScene.h"

std::vector<dvrTestMpeg4Frame> dvrTestMpeg4Stream::encode(int width, int height, int count, int keyInterval,
                                                          int quality) {
    std::vector<dvrTestMpeg4Frame> frames;
    dvrImage image(width, height, dvrImage::formatUYVY, 2);
    auto codec = dvrCodec::create("MPG4", &image, dvrCodec::modeEncoder, keyInterval);
    // A codec that cannot be created, or later cannot be opened, gives an empty list.
    if (!codec)
        return frames;
    codec->setQuality(quality);
    if (!codec->open())
        return frames;
    dvrSyntheticScene scene(width, height);
    // Each frame redraws the shared UYVY image with the scene at that frame number before
    // compressing it.
    for (int frame = 0; frame < count; ++frame) {
        scene.draw(image, frame);
        // A failed compression ends the list early, keeping the frames made so far.
        if (!codec->compress())
            break;
        frames.push_back({std::vector<std::uint8_t>(image.compressedBuffer(),
                                                    image.compressedBuffer() + image.compressedSize()),
                          image.isKeyFrame()});
    }
    return frames;
}

std::vector<std::uint8_t> dvrTestMpeg4Stream::join(const std::vector<dvrTestMpeg4Frame>& frames) {
    std::vector<std::uint8_t> stream;
    for (const dvrTestMpeg4Frame& frame : frames)
        stream.insert(stream.end(), frame.bytes.begin(), frame.bytes.end());
    const std::uint8_t end[] = {0x00, 0x00, 0x01, 0xB1};
    stream.insert(stream.end(), std::begin(end), std::end(end));
    return stream;
}
