#pragma once
// JPEG 2000 decoding (raw codestream or JP2 file) over a caller's byte source.
#include "platform/image/PictureHeader.h"

#include <cstddef>
#include <cstdint>

namespace plat {

class Jpeg2000Source {
public:
    virtual ~Jpeg2000Source() = default;
    // Bytes read at the current position (fewer at the end).
    virtual size_t Read(void* buffer, size_t size) = 0;
    // Moves to an absolute position; false when it lies outside the data.
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t Size() = 0;
};

// True when the decoder library is usable (linked and recent enough).
bool Jpeg2000Available();

// Reads the declarations from the bytes of the headers alone, without the decoder library: the
// image and tile size marker and the coding style markers (those of the main header and of every
// tile-part header present). The levels and layers are the most of any coding style; the code
// blocks and packets of a tile or channel whose coding styles differ are those of the costliest.
// False for anything that is not a JPEG 2000 codestream or file.
bool ReadJpeg2000Header(Jpeg2000Source& source, PictureHeader& header);

// Decodes the whole image at full resolution into the header's width x height 0xAARRGGBB
// pixels; every pixel comes out opaque. header is what ReadJpeg2000Header read: a picture the
// decoder finds otherwise is refused. False for anything that is not a decodable JPEG 2000 image.
bool DecodeJpeg2000(Jpeg2000Source& source, const PictureHeader& header, uint32_t* pixels);

} // namespace plat
