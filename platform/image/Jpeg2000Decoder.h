#pragma once
// JPEG 2000 decoding (raw codestream or JP2 file) over a caller's byte source.
#include <cstddef>
#include <cstdint>
#include <functional>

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

// What a codestream's image and tile size marker declares.
struct Jpeg2000Header {
    int64_t width = 0;
    int64_t height = 0;
    int64_t tiles = 0;
    int64_t channels = 0;
};

// True when the decoder library is usable (linked and recent enough).
bool Jpeg2000Available();

// Decodes the whole image at full resolution. accept(header) is asked first, from the bytes of
// the header alone, before the decoder library reads anything: false refuses the picture.
// allocate(width, height) returns the width x height 0xAARRGGBB pixels to fill (or null to
// refuse the size); every pixel comes out opaque. False for anything that is not a decodable
// JPEG 2000 image.
bool DecodeJpeg2000(Jpeg2000Source& source, const std::function<bool(const Jpeg2000Header& header)>& accept,
                    const std::function<uint32_t*(int width, int height)>& allocate);

} // namespace plat
