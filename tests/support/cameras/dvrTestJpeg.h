#pragma once

#include <cstdint>
#include <vector>

// JPEG pictures made with libjpeg-turbo for the tests: a colour gradient with a bright square
// whose place depends on the frame number, so consecutive frames differ (motion).
namespace dvrTestJpeg {

std::vector<std::uint8_t> make(int width, int height, int frame = 0, int quality = 85);
// Any RGB picture (red first, rows top-down) with the given chroma sampling (TJSAMP_*).
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& rgb, int width, int height, int subsampling,
                                 int quality = 85);

// Ways to spoil a picture's frame header (SOF) so that the decoder refuses it outright.
enum class BadHeader { quantisationTableIndex, zeroWidth, oversizedWidth };
// The picture with its frame header spoiled; the rest is left as it was.
std::vector<std::uint8_t> withBadHeader(std::vector<std::uint8_t> jpeg, BadHeader fault);

} // namespace dvrTestJpeg
