#pragma once
// The copyable drawing state of a Graphics context.
#include <cstdint>

#include "engine/graphics/Color.h"
#include "engine/graphics/TRect.h"

namespace Kivo {

class Image;
class Font;

class GraphicsState {
public:
    Image* mDestImage = nullptr;
    float mTransX = 0, mTransY = 0;
    float mScaleX = 1, mScaleY = 1;
    float mScaleOrigX = 0, mScaleOrigY = 0;
    Rect mClipRect;
    Color mColor;
    Font* mFont = nullptr;
    int32_t mDrawMode = 0;
    bool mColorizeImages = false;    // image draws are tinted by mColor
    bool mFastStretch = false;       // stretched image draws sample the nearest pixel
    bool mWriteColoredString = true; // text interprets caret colour tags
    bool mLinearBlend = false;       // matrix image draws ask for filtered sampling
    bool mIs3D = false;              // the destination is drawn by the Direct3D path
};

} // namespace Kivo
