#pragma once
// A system font for narrow (code-page) text: a face matched by name, weight and slant, sized
// by the usual height rule, measured with whole-pixel advances and drawn with grey
// anti-aliasing into a 32-bit pixel buffer.
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

namespace plat {

struct TextFontRequest {
    std::string face;    // family name in code-page bytes; empty or unknown falls back to a match
    int height = 0;      // < 0: em size in pixels; > 0: cell height (ascent + descent); 0: 16-pixel em
    int weight = 400;    // 400 normal, 700 bold; bold is made synthetically when the face has none
    bool italic = false; // slanted synthetically when the face has no italic
    bool underline = false;
};

class TextFont {
public:
    // Null only when no scalable font is available at all.
    static std::unique_ptr<TextFont> Open(const TextFontRequest& request);
    ~TextFont();
    TextFont(const TextFont&) = delete;
    TextFont& operator=(const TextFont&) = delete;

    const TextFontRequest& Request() const { return mRequest; }
    // The file and family the request was matched to.
    const std::string& FilePath() const { return mFile; }
    const std::string& FamilyName() const { return mFamily; }

    int Height() const { return mAscent + mDescent; }
    int Ascent() const { return mAscent; }

    // Width of the widest line ('\n' breaks lines), the sum of each glyph's rounded advance; limit
    // when it is at least limit (the measuring stops there, so a long text costs no more than
    // the part that matters).
    int MeasureWidth(const std::string& text, int limit = INT_MAX);

    // Blends the text in colour rgb (0x00RRGGBB) into pixels 0xAARRGGBB, the top of the line
    // at y and the pen starting at x; destination alpha is kept. pitch is in pixels. Drawing is
    // clipped to the buffer and to the clip rectangle (clipW < 0 means none); glyphs left of the
    // clip cost only their advance, and drawing stops right of it.
    void Draw(uint32_t* bits, int width, int height, int pitch, int x, int y, const std::string& text, uint32_t rgb,
              int clipX = 0, int clipY = 0, int clipW = -1, int clipH = -1);

private:
    struct Impl;
    TextFont() = default;

    TextFontRequest mRequest;
    std::string mFile;
    std::string mFamily;
    int mAscent = 0;
    int mDescent = 0;
    std::unique_ptr<Impl> mImpl;
};

// Vertical resolution of the screen in dots per inch.
int ScreenDpiY();

} // namespace plat
