#pragma once

#include <cstdint>
#include <vector>

class dvrImage;

// The current picture of an image as UYVY bytes whatever the image's own format, to set beside a
// UYVY picture; empty when the format has no conversion to UYVY. The caller holds the image's lock.
std::vector<std::uint8_t> dvrUyvyPicture(dvrImage& image);
