#pragma once
// Scan conversion of clipped triangles in 16.16 fixed point into 32-bit or 16-bit pixels: the
// table of converters chosen by a key of feature flags and destination format.
#include <cstdint>

namespace Kivo {

class TriangleRasterizer {
public:
    struct Vertex {
        int32_t x, y;       // 16.16 destination position
        int32_t a, r, g, b; // vertex colour channels << 16 (when vertex colours are on)
        int32_t u, v;       // 16.16 texel position
    };
    struct Texture {
        const uint32_t* bits;
        int32_t shift;      // 16 - floor(log2(width))
        int32_t maxU, maxV; // (width - 1) << 16, (height - 1) << 16
        int32_t width;
        int32_t size; // width * height
        int32_t height;
    };
    struct Tint {
        int32_t a, r, g, b;
    };
    using Converter = void (*)(const Vertex& v0, const Vertex& v1, const Vertex& v2, void* bits, int pitch,
                               const Texture* texture, const Tint* tint);

    enum KeyBit { Textured = 16, Blended = 8, VertexColors = 4, Tinted = 2, Smooth = 1 };

    // Key: feature bits plus 0 (0x8888), 32 (0x888), 64 (0x565) or 96 (0x555).
    static int MakeKey(bool textured, bool blended, bool vertexColors, bool tinted, bool smooth, int format);
    static int FormatOffset(int format);
    static Converter GetConverter(int key);
    // Replaces a table entry (null empties it).
    static void SetConverter(int key, Converter converter);
    static int TextureShift(int width);
};

} // namespace Kivo
