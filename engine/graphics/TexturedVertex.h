#pragma once
#include <cstdint>

namespace Kivo {

// Vertex of a textured triangle; u and v address the whole source in 0..1. A colour of 0 means
// the vertex is not colour-modulated.
struct TexturedVertex {
    float x;
    float y;
    float u;
    float v;
    uint32_t color;
};

} // namespace Kivo
