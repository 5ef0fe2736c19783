#pragma once
// What a picture file declares before its pixels.
#include <cstdint>

namespace plat {

// The readers fill it from the headers alone; a reader leaves what its format cannot declare
// at these values. Counts too many to work out are INT64_MAX.
struct PictureHeader {
    int64_t width = 0;
    int64_t height = 0;
    int64_t tiles = 1;
    int64_t channels = 1;
    // JPEG 2000: the most decomposition levels and quality layers of any coding style.
    int64_t levels = 0;
    int64_t layers = 1;
    // JPEG 2000: code blocks and precincts of every band of every resolution of every channel
    // of every tile (what the decoder allocates and visits whatever the data holds).
    int64_t codeBlocks = 0;
    // JPEG 2000: packets, the precincts of every resolution of every channel of every tile
    // times the tile's quality layers (each one the decoder steps through, even empty).
    int64_t packets = 0;
    // JPEG: scans, each a pass over the picture's coefficients.
    int64_t scans = 1;
};

} // namespace plat
