/*
 * Draws the simulated card's test pictures into a packed 4:2:2 buffer of two bytes per pixel. Each
 * pair of pixels shares one U and one V byte around its two luma bytes. render fills a per-input
 * shaded background, then draws two boxes whose positions follow the picture's sequence number,
 * the input number on a dark plate, and the clock text as colour only. Canvas does the byte
 * addressing and clipping, and drawText draws digit and colon glyphs at a whole-number scale.
 */
#include "devices/xecap/dvrXecapPictureRenderer.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int glyphWidth = 5;
constexpr int glyphHeight = 7;

// 5 x 7 glyphs of the digits and ':', one row per byte, bit 4 the leftmost column.
constexpr std::uint8_t digitGlyphs[10][glyphHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr std::uint8_t colonGlyph[glyphHeight] = {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00};

struct Colour {
    std::uint8_t luma;
    std::uint8_t u;
    std::uint8_t v;
};

class Canvas {
public:
    Canvas(std::vector<std::uint8_t>& bytes, int width, int height)
        : bytes_(bytes), width_(width), height_(height) {}

    // Clips the rectangle to the canvas, so a box running past an edge, or starting left of or
    // above it, is cut rather than written out of range.
    void fill(int left, int top, int width, int height, Colour colour) {
        int right = std::min(left + width, width_);
        int bottom = std::min(top + height, height_);
        for (int y = std::max(top, 0); y < bottom; ++y)
            for (int x = std::max(left, 0); x < right; ++x)
                put(x, y, colour);
    }

    // Changes the colour of a pixel pair and leaves its brightness alone.
    void tint(int x, int y, std::uint8_t u, std::uint8_t v) {
        if (x < 0 || x >= width_ || y < 0 || y >= height_)
            return;
        // x & ~1 finds the pair's even pixel; with an even width its byte offset is a multiple of
        // four, where U sits, and V is two bytes further on.
        std::size_t pair = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                            static_cast<std::size_t>(x & ~1)) *
                           2;
        bytes_[pair] = u;
        bytes_[pair + 2] = v;
    }

    // There is no bounds check here; callers reach it through fill, which clips. Pixel x of a row
    // has its luma at byte 2x+1, and its pair's U and V at the multiple of four below that: pixels
    // 4 and 5 share U at byte 8 and V at byte 10, with luma at 9 and 11.
    void put(int x, int y, Colour colour) {
        std::size_t pixel =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) *
            2;
        std::size_t pair = pixel & ~static_cast<std::size_t>(3);
        bytes_[pixel + 1] = colour.luma;
        bytes_[pair] = colour.u;
        bytes_[pair + 2] = colour.v;
    }

    int width() const { return width_; }
    int height() const { return height_; }

private:
    std::vector<std::uint8_t>& bytes_;
    int width_;
    int height_;
};

const std::uint8_t* glyphOf(char character) {
    if (character >= '0' && character <= '9')
        return digitGlyphs[character - '0'];
    if (character == ':')
        return colonGlyph;
    return nullptr;
}

// Text drawn either in a colour (brightness and colour) or as a tint (colour only).
void drawText(Canvas& canvas, const std::string& text, int left, int top, int scale, const Colour& colour,
              bool tintOnly) {
    for (std::size_t position = 0; position < text.size(); ++position) {
        const std::uint8_t* glyph = glyphOf(text[position]);
        // Each character takes glyphWidth plus one blank column, times the scale; a character
        // without a glyph still takes its place and leaves a gap.
        int glyphLeft = left + static_cast<int>(position) * (glyphWidth + 1) * scale;
        if (!glyph)
            continue;
        for (int row = 0; row < glyphHeight; ++row)
            for (int column = 0; column < glyphWidth; ++column) {
                // Column 0 tests bit 4 and column 4 tests bit 0.
                if ((glyph[row] & (0x10 >> column)) == 0)
                    continue;
                int x = glyphLeft + column * scale;
                int y = top + row * scale;
                // In tint mode each pixel of the scaled dot gets the colour alone, so the text
                // shows only against a plate of even brightness.
                if (tintOnly) {
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx)
                            canvas.tint(x + dx, y + dy, colour.u, colour.v);
                } else {
                    canvas.fill(x, y, scale, scale, colour);
                }
            }
    }
}

// Position on a back-and-forth path of the given length in whole steps, so that consecutive
// pictures always differ by one step.
int bounce(std::uint64_t sequence, int step, int length) {
    // With step 2 and length 10 there are 5 steps and a period of 10. Sequences 0 to 5 give
    // positions 0 to 5, then 6 to 9 give 4 down to 1, and 10 starts over; times the step, the
    // result runs up to 10. A length shorter than one step still gets one step.
    int steps = std::max(1, length / std::max(1, step));
    std::uint64_t period = static_cast<std::uint64_t>(steps) * 2;
    int phase = static_cast<int>(sequence % period);
    int position = phase <= steps ? phase : static_cast<int>(period) - phase;
    return position * step;
}

} // namespace

void dvrXecapPictureRenderer::render(const Scene& scene, std::vector<std::uint8_t>& bytes) {
    // The width is made even and at least 2, since pixels pair up: 721 becomes 720 and 0 becomes
    // 2.
    int width = std::max(scene.width, 2) & ~1;
    int height = std::max(scene.height, 1);
    bytes.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 2, 0);
    Canvas canvas(bytes, width, height);

    // Each input has its own tint and a gentle vertical shading.
    int input = std::max(scene.input, 0);
    // Input 3, for example, gets luma 109, U 127 and V 143; the shading below then raises the luma
    // by up to 23 from the top row to the bottom.
    std::uint8_t baseLuma = static_cast<std::uint8_t>(70 + (input * 13) % 50);
    std::uint8_t baseU = static_cast<std::uint8_t>(112 + (input * 37) % 32);
    std::uint8_t baseV = static_cast<std::uint8_t>(112 + (input * 53) % 32);
    for (int y = 0; y < height; ++y) {
        std::uint8_t luma = static_cast<std::uint8_t>(baseLuma + (y * 24) / height);
        canvas.fill(0, y, width, 1, {luma, baseU, baseV});
    }

    // For 720 x 576 this gives scale 4, step 32 and boxes of 90 x 96; any height under 288 gets
    // scale 1.
    int scale = std::max(1, height / 144);
    int step = std::max(2, width / 22);
    int boxWidth = std::max(4, width / 8);
    int boxHeight = std::max(4, height / 6);
    // A still input draws from sequence 0, so its boxes stay put; the second box runs three steps
    // ahead of the first along the diagonal.
    std::uint64_t sequence = scene.moving ? scene.sequence : 0;
    int horizontal = bounce(sequence, step, width - boxWidth);
    canvas.fill(horizontal, height / 2 - boxHeight / 2, boxWidth, boxHeight, {225, 128, 128});
    int diagonal = bounce(sequence + 3, step, std::min(width - boxWidth, height - boxHeight));
    canvas.fill(diagonal, diagonal, boxWidth, boxHeight, {25, 150, 110});

    // The input number, 1-based, on a dark plate.
    std::string number = std::to_string(input + 1);
    // Inputs 0 to 8 show as 01 to 09.
    if (number.size() < 2)
        number.insert(number.begin(), '0');
    int numberScale = scale * 2;
    // The plate spans two digit cells plus a margin of one dot on each side, at twice the base
    // scale.
    canvas.fill(0, 0, (glyphWidth + 1) * numberScale * 2 + 2 * numberScale, (glyphHeight + 2) * numberScale,
                {16, 128, 128});
    drawText(canvas, number, numberScale, numberScale, numberScale, {235, 128, 128}, false);

    // The clock: a plate of one brightness, the digits only a different colour on it.
    int clockTop = height - (glyphHeight + 2) * scale;
    int clockWidth = static_cast<int>(scene.clock.size()) * (glyphWidth + 1) * scale + 2 * scale;
    canvas.fill(0, clockTop, clockWidth, (glyphHeight + 2) * scale, {128, 128, 128});
    drawText(canvas, scene.clock, scale, clockTop + scale, scale, {128, 40, 230}, true);
}
