#pragma once

#include <cstdint>

// Turns a JPEG picture's full-range Y'CbCr planes into the image's planar 4:2:0 with
// limited-range samples (BT.601, like every other picture in the system), in place: one pass over
// the planes, no colour conversion. The planes follow each other as dvrImage lays out a planar
// frame; 4:2:2 chroma (chromaFullHeight) is halved to 4:2:0 by averaging row pairs.
class dvrFullRangePlanes {
public:
    static void toLimitedPlanar420(std::uint8_t* planes, int width, int height, bool chromaFullHeight);
};
