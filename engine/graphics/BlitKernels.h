#pragma once
// Row kernels of the untinted blits, vectorised where the processor allows; each gives exactly
// the result of the per-pixel formulas of the software blits.
#include <cstdint>

namespace Kivo {
namespace BlitKernels {

// Lets tests compare the AVX2 kernels with the others; on by default where the processor has it.
void AllowAvx2(bool allow);

// Additive, each channel sat(e + c * sa / 256); the destination alpha stays.
void AddScaledByAlpha(uint32_t* d, const uint32_t* s, int n);
// Additive, each channel sat(e + c); the destination alpha stays.
void AddPlain(uint32_t* d, const uint32_t* s, int n);
// Normal blend onto an opaque destination with h = source alpha, form S, alpha 255.
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n);
// Normal blend, form S, onto any destination; pixels of alpha 0 leave the destination as it is.
void BlendOntoAny(uint32_t* d, const uint32_t* s, int n);

// Output of the smooth stretch: each cell is four sums (blue, green, red, alpha) of two rows of
// cells mixed with weights w0 and w1, then shifted down by 16; a cell of alpha a > 0 is drawn with
// channel a * c / 256 + e * (256 - a) / 256 and alpha da + (255 - da) * a / 255.
void StretchOutputRow(uint32_t* d, const uint32_t* cells0, uint32_t w0, const uint32_t* cells1, uint32_t w1, int n);

} // namespace BlitKernels
} // namespace Kivo
