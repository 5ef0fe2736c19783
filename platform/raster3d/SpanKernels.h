#pragma once
// The vectorised span kernels of the software 3D device: texel fetch and decoding, the linear
// filter in two separable passes, diffuse modulation and the three blends, each over a run of
// pixels of one row. Every kernel gives exactly the bytes of the device's per-pixel arithmetic.
// One kernel set is picked at start from the processor (SSE2 always on x86-64, AVX2 when
// present); tests and benchmarks may pick another, including none (the scalar fast path).
#include <cstddef>
#include <cstdint>

namespace plat {

enum class SpanLevel { Plain, Sse2, Avx2 };

// How a texture row is read.
enum class TexLayout : uint8_t {
    Argb8888, // 0xAARRGGBB words
    Rgb565,   // opaque, bits repeated downwards
    Argb4444, // nibbles repeated
    Table16,  // any other 16-bit format, through a 65536-entry table
    Palette8, // indices into a 256-entry table
};

struct TexRow {
    const uint8_t* bits = nullptr; // the row's first texel
    TexLayout layout = TexLayout::Argb8888;
    const uint32_t* table = nullptr;
};

// A whole texture as the kernels read it.
struct TexImage {
    const uint8_t* bits = nullptr;
    size_t pitch = 0;
    TexLayout layout = TexLayout::Argb8888;
    const uint32_t* table = nullptr;
};

// What turns a pixel's edge values into its texels: the per-pixel fill's weights e * inv of the
// vertices, each vertex's coordinates (in the order of the edge values), the texture's size
// and filter. Coordinates must be finite and below 1e30 in size.
struct TapSetup {
    double inv = 0;
    double u[3] = {}, v[3] = {};
    int width = 0, height = 0;
    bool linear = false;
};

// Per pixel, the texels and weights along each texture axis (as in TapRun).
struct PixelTaps {
    int32_t* i0;
    int32_t* i1;
    uint32_t* wx32;
    int32_t* j0;
    int32_t* j1;
    uint32_t* wy32;
};

enum SpanBlend { kSpanOver, kSpanAdd, kSpanAlphaAdd, kSpanBlendCount };

struct SpanKernels {
    using BlendFn = void (*)(uint32_t* dst, const uint32_t* src, int n, uint32_t diffuse);
    // dst[i] = blend(modulate(src[i], diffuse), dst[i]), the unused top byte cleared; the
    // second index is 0 for a white diffuse (no modulation), 1 otherwise.
    BlendFn blend[kSpanBlendCount][2];
    // dst[i] = blend(colour, dst[i]).
    void (*fill[kSpanBlendCount])(uint32_t* dst, int n, uint32_t colour);
    // Texels first .. first + n - 1 of a row as 0xAARRGGBB.
    void (*fetchRun)(const TexRow& row, int first, int n, uint32_t* out);
    // Texels cols[0 .. n - 1] of a row as 0xAARRGGBB.
    void (*fetchCols)(const TexRow& row, const int32_t* cols, int n, uint32_t* out);
    // The horizontal pass of the linear filter over texels cols0[i] and cols1[i] of a row: per
    // pixel and channel a * (256 - w) + b * w, four 16-bit channels (blue first) a pixel; w32
    // holds each pixel's weight in both halves.
    void (*filterCols)(const TexRow& row, const int32_t* cols0, const int32_t* cols1, const uint32_t* w32, int n,
                       uint16_t* out);
    // The vertical pass: (top * (256 - wy) + bottom * wy + 32768) >> 16 per channel.
    void (*filterV)(const uint16_t* top, const uint16_t* bottom, uint32_t wy, int n, uint32_t* out);
    // Texels (cols[i], rows[i]) as 0xAARRGGBB.
    void (*fetchAt)(const TexImage& image, const int32_t* cols, const int32_t* rows, int n, uint32_t* out);
    // The linearly filtered texels of n pixels at their taps (as from taps).
    void (*filterAt)(const TexImage& image, const PixelTaps& taps, int n, uint32_t* out);
    // The taps of n pixels from their three edge values, exactly as the per-pixel fill finds them.
    void (*taps)(const TapSetup& setup, const double* e0, const double* e1, const double* e2, int n,
                 const PixelTaps& out);
};

// The kernels of a level; null for Plain, or when this machine or build lacks the level.
const SpanKernels* KernelsFor(SpanLevel level);
// The best level this machine runs, unless QV_SPAN_LEVEL (plain, sse2, avx2) asks for a lower one.
SpanLevel DefaultSpanLevel();

namespace span_detail {
// Each instruction set's kernels, defined in their own translation units.
const SpanKernels* Sse2Kernels();
const SpanKernels* Avx2Kernels();
} // namespace span_detail

} // namespace plat
