#pragma once
// Read access to a source image's pixels, through its palette when it is in palette form
// (without expanding it).
#include <cstddef>
#include <cstdint>

#include "engine/graphics/MemoryImage.h"

namespace Kivo {

struct SourcePixels {
    const uint32_t* bits = nullptr;
    const uint32_t* palette = nullptr;
    const uint8_t* indices = nullptr;

    explicit SourcePixels(MemoryImage* src)
    {
        if (!src->mBits && src->HasPaletteForm()) {
            palette = src->mColorTable;
            indices = src->mColorIndices;
        } else {
            bits = src->GetPixelBits();
        }
    }
    uint32_t At(size_t i) const { return bits ? bits[i] : palette[indices[i]]; }
};

} // namespace Kivo
