#pragma once
// The engine's font interface: line metrics, text widths and drawing a string into a drawing
// context. Texts are byte strings; y is the baseline.
#include <string>

#include "engine/graphics/Color.h"
#include "engine/graphics/TRect.h"

namespace Kivo {

class Graphics;

class Font {
public:
    int mAscent = 0;
    int mAscentPadding = 0;
    int mHeight = 0;
    int mLineSpacingOffset = 0;

    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;
    virtual ~Font() = default;

    virtual int GetAscent() { return mAscent; }
    virtual int GetAscentPadding() { return mAscentPadding; }
    virtual int GetDescent() { return mHeight - mAscent; }
    virtual int GetHeight() { return mHeight; }
    virtual int GetLineSpacingOffset() { return mLineSpacingOffset; }
    virtual int GetLineSpacing() { return mHeight + mLineSpacingOffset; }
    virtual int StringWidth(const std::string& text)
    {
        (void)text;
        return 0;
    }
    virtual int CharWidth(char c) { return StringWidth(std::string(1, c)); }
    virtual int CharWidthKern(char c, char previous)
    {
        (void)previous;
        return CharWidth(c);
    }
    virtual void DrawText(Graphics* g, int x, int y, const std::string& text, const Color& color, const Rect& clip)
    {
        (void)g;
        (void)x;
        (void)y;
        (void)text;
        (void)color;
        (void)clip;
    }
    // A new heap copy that the caller owns, or null.
    virtual Font* Clone() { return nullptr; }
};

} // namespace Kivo
