#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class dvrCamera;

// A copy of a camera's current picture, taken under the camera's image lock so that the
// slow work (conversion, scaling, encoding) happens after the lock is released.
class dvrCameraFrame {
public:
    // Which frame a camera shows: its image buffers and their frame counter. A new image (after
    // the camera was reinitialised) or a new counter means a new frame.
    struct Identity {
        const void* image = nullptr;
        std::uint64_t counter = 0;
        bool operator==(const Identity&) const = default;
    };

    // The size and pixel format of a camera's frames.
    struct Shape {
        int width = 0;
        int height = 0;
        int format = 0;
        std::size_t frameBytes = 0;
    };

    // The identity (and the shape) of the camera's current frame; false when the camera has no
    // image.
    static bool identify(dvrCamera& camera, Identity& identity, Shape* shape = nullptr);
    // The most memory that copying a frame of that shape and making its RGB picture takes at once.
    static std::size_t workingBytes(const Shape& shape);
    // Bytes of the frame's RGB picture.
    static std::size_t rgbBytes(const Shape& shape);
    // Copies the current frame; false when the camera has no image.
    bool copyFrom(dvrCamera& camera);

    // The frame as RGB (red first, top row first) at its own size, rgbBytes long; false when its
    // pixel format has no conversion to RGB.
    bool toRgb(std::vector<std::uint8_t>& rgb) const;

    const Identity& identity() const { return identity_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int format() const { return format_; }

private:
    Identity identity_;
    int width_ = 0;
    int height_ = 0;
    int format_ = 0;
    std::vector<std::uint8_t> pixels_;
};
