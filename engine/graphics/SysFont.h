#pragma once
// A system font chosen by face name and point size, measured and drawn through the platform's
// text layer.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/graphics/Font.h"

namespace plat {
class TextFont;
}

namespace Kivo {

class FontHost;

class SysFont : public Font {
public:
    // The ANSI character set at the fixed resolution of 96 dots per inch.
    SysFont(const std::string& face, int pointSize, bool bold = false, bool italic = false, bool underline = false);
    // At the resolution the screen reports.
    SysFont(FontHost* app, const std::string& face, int pointSize, int charSet, bool bold = false, bool italic = false,
            bool underline = false);
    // The same face and metrics; both flags start false.
    SysFont(const SysFont& other);
    SysFont& operator=(const SysFont&) = delete;
    ~SysFont() override;

    int StringWidth(const std::string& text) override;
    // Makes only the part of the text's picture that lies inside the clip (on the destination;
    // an empty one is none) and the context's clip, so a long text costs what its shown part
    // costs.
    void DrawText(Graphics* g, int x, int y, const std::string& text, const Color& color, const Rect& clip) override;
    Font* Clone() override;

    // Pixel height of a point size at a resolution, rounded as the system rounds it.
    static int PixelHeight(int pointSize, int dotsPerInch);

    FontHost* mApp = nullptr;
    // A black copy one pixel right of and below the text.
    bool mDrawShadow = false;
    // The text drawn twice, one pixel apart horizontally.
    bool mSimulateBold = false;

private:
    void CreateFontHandle(const std::string& face, int pointSize, bool bold, bool italic, bool underline,
                          int dotsPerInch);
    // The text's passes (shadow, bold) into a width x height buffer, the text's top-left at x, y.
    void DrawPasses(uint32_t* bits, int width, int height, int x, int y, const std::string& text, uint32_t rgb);

    std::unique_ptr<plat::TextFont> mTextFont;
};

} // namespace Kivo
