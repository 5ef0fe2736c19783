#pragma once
// One named layer of an image font: a character image with per-character rectangles, offsets,
// advances, kerning and draw order, plus the layer's colours, metrics and point-size range.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/Color.h"
#include "engine/graphics/SharedImageHandle.h"
#include "engine/graphics/TRect.h"

namespace Kivo {

class FontData;

struct FontLayerChar {
    Rect mImageRect;
    int mOffsetX = 0;
    int mOffsetY = 0;
    // Entry n is added to this character's advance when the next character is n.
    int8_t mKerningOffsets[256] = {};
    int mWidth = 0;
    int mOrder = 0;
};

class FontLayer {
public:
    explicit FontLayer(FontData* owner) : mFontData(owner) { }
    // A copy of every field; the image handle takes another reference to the same image.
    FontLayer(const FontLayer& other) = default;
    FontLayer& operator=(const FontLayer&) = delete;
    virtual ~FontLayer() = default;

    FontData* mFontData;
    std::vector<std::string> mRequiredTags;
    std::vector<std::string> mExcludedTags;
    FontLayerChar mCharData[256];
    Color mColorMult{255, 255, 255, 255};
    Color mColorAdd{0, 0, 0, 0};
    SharedImageHandle mImage;
    int mDrawMode = -1;
    int mOffsetX = 0;
    int mOffsetY = 0;
    int mSpacing = 0;
    int mMinPointSize = -1;
    int mMaxPointSize = -1;
    int mPointSize = 0;
    int mAscent = 0;
    int mAscentPadding = 0;
    int mHeight = 0;
    int mDefaultHeight = 0;
    int mLineSpacingOffset = 0;
    int mBaseOrder = 0;
};

} // namespace Kivo
