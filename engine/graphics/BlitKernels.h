#pragma once
// Row kernels of the untinted blits, vectorised where the processor allows; each gives exactly
// the result of the per-pixel formulas of the software blits.
#include <cstdint>

namespace Kivo {
namespace BlitKernels {

// Additive, each channel sat(e + c * sa / 256); the destination alpha stays.
void AddScaledByAlpha(uint32_t* d, const uint32_t* s, int n);
// Additive, each channel sat(e + c); the destination alpha stays.
void AddPlain(uint32_t* d, const uint32_t* s, int n);
// Normal blend onto an opaque destination with h = source alpha, form S, alpha 255.
void BlendOntoOpaque(uint32_t* d, const uint32_t* s, int n);
// Normal blend, form S, onto any destination; pixels of alpha 0 leave the destination as it is.
void BlendOntoAny(uint32_t* d, const uint32_t* s, int n);

} // namespace BlitKernels
} // namespace Kivo
