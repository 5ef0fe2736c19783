#include "engine/graphics/SysFont.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Kivo;

namespace {

struct Box {
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    bool Empty() const { return maxX < 0; }
};

// Bounding box of the pixels whose alpha is not 0.
Box Drawn(MemoryImage& image)
{
    Box box;
    const uint32_t* bits = image.GetPixelBits();
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if ((bits[y * image.GetWidth() + x] >> 24) != 0) {
                box.minX = std::min(box.minX, x);
                box.minY = std::min(box.minY, y);
                box.maxX = std::max(box.maxX, x);
                box.maxY = std::max(box.maxY, y);
            }
    return box;
}

std::unique_ptr<MemoryImage> Blank(int w, int h)
{
    auto image = std::make_unique<MemoryImage>();
    image->ResetToSize(w, h);
    image->ClearBits();
    return image;
}

} // namespace

TEST(SysFontTest, PointSizeToPixelHeight)
{
    const int cases[][3] = {{12, 96, 16}, {12, 120, 20},  {10, 96, 13}, {9, 96, 12},
                            {11, 96, 15}, {-12, 96, -16}, {0, 96, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SysFont::PixelHeight(c[0], c[1]), c[2]) << c[0] << " at " << c[1];
}

TEST(SysFontTest, MetricsAndMeasuring)
{
    SysFont font("DejaVu Sans", 12);
    EXPECT_GE(font.GetHeight(), 16);
    EXPECT_LE(font.GetHeight(), 22);
    EXPECT_GT(font.GetAscent(), font.GetHeight() / 2);
    EXPECT_LT(font.GetAscent(), font.GetHeight());
    EXPECT_EQ(font.GetDescent(), font.GetHeight() - font.GetAscent());
    EXPECT_EQ(font.GetAscentPadding(), 0);
    EXPECT_EQ(font.GetLineSpacing(), font.GetHeight());

    EXPECT_EQ(font.StringWidth(""), 0);
    int hello = font.StringWidth("Hello");
    EXPECT_GT(hello, 20);
    EXPECT_LT(hello, 60);
    EXPECT_GT(font.CharWidth('W'), font.CharWidth('i'));
    EXPECT_EQ(font.CharWidthKern('W', 'A'), font.CharWidth('W'));

    // A missing face falls back to a matched one; bold is at least as wide.
    SysFont missing("No Such Face", 12);
    EXPECT_GT(missing.StringWidth("Hello"), 0);
    SysFont bold("DejaVu Sans", 12, true);
    EXPECT_GE(bold.StringWidth("Hello"), hello);

    // The device-resolution form uses the screen's 96 dots per inch here.
    SysFont device(nullptr, "DejaVu Sans", 12, 0);
    EXPECT_EQ(device.GetHeight(), font.GetHeight());

    font.mDrawShadow = true;
    font.mSimulateBold = true;
    font.mAscentPadding = 2;
    font.mLineSpacingOffset = -3;
    EXPECT_EQ(font.StringWidth("Hello"), hello);
    std::unique_ptr<Font> clone(font.Clone());
    auto* copy = static_cast<SysFont*>(clone.get());
    EXPECT_EQ(copy->GetHeight(), font.GetHeight());
    EXPECT_EQ(copy->GetAscent(), font.GetAscent());
    // Every metric of the base comes along, those set from outside too.
    EXPECT_EQ(copy->GetAscentPadding(), 2);
    EXPECT_EQ(copy->GetLineSpacing(), font.GetHeight() - 3);
    EXPECT_EQ(copy->StringWidth("Hello"), hello);
    EXPECT_FALSE(copy->mDrawShadow);
    EXPECT_FALSE(copy->mSimulateBold);
}

TEST(SysFontTest, DrawsTextOfSensibleSizeAtTheBaseline)
{
    SysFont font("DejaVu Sans", 14);
    const std::string text = "HIT";
    const int width = font.StringWidth(text);
    auto image = Blank(200, 60);
    Graphics g(image.get());
    font.DrawText(&g, 20, 40, text, Color(255, 0, 0), Rect(0, 0, 200, 60));

    Box box = Drawn(*image);
    ASSERT_FALSE(box.Empty());
    EXPECT_GE(box.minX, 20);
    EXPECT_LT(box.maxX, 20 + width);
    EXPECT_GE(box.minY, 40 - font.GetAscent());
    EXPECT_LT(box.maxY, 40); // capitals end at the baseline
    EXPECT_GT(box.maxY - box.minY, 6);

    // Covered pixels carry the text colour; anti-aliased edges become partial alpha.
    int opaque = 0;
    int partial = 0;
    const uint32_t* bits = image->GetPixelBits();
    for (int i = 0; i < 200 * 60; ++i) {
        uint32_t a = bits[i] >> 24;
        if (a == 255) {
            // The blit's own rounding may take a step off full red.
            EXPECT_EQ(bits[i] & 0xFFFFu, 0u);
            EXPECT_GE((bits[i] >> 16) & 0xFF, 250u);
            ++opaque;
        } else if (a != 0) {
            ++partial;
        }
    }
    EXPECT_GT(opaque, 10);
    EXPECT_GT(partial, 0);

    // The shadow lies one pixel right of and below the text, in black.
    font.mDrawShadow = true;
    auto shadowed = Blank(200, 60);
    Graphics gs(shadowed.get());
    font.DrawText(&gs, 20, 40, text, Color(255, 0, 0), Rect(0, 0, 200, 60));
    Box shadowBox = Drawn(*shadowed);
    EXPECT_EQ(shadowBox.minY, box.minY);
    EXPECT_EQ(shadowBox.maxY, box.maxY + 1);
    bool black = false;
    const uint32_t* sbits = shadowed->GetPixelBits();
    for (int i = 0; i < 200 * 60 && !black; ++i)
        black = sbits[i] == 0xFF000000u;
    EXPECT_TRUE(black);
}

TEST(SysFontTest, NothingDrawnWithoutADestination)
{
    SysFont font("DejaVu Sans", 12);
    Graphics g;
    font.DrawText(&g, 0, 20, "text", Color::White, Rect(0, 0, 100, 100));
    auto image = Blank(50, 30);
    Graphics gi(image.get());
    font.DrawText(&gi, 0, 20, "", Color::White, Rect(0, 0, 50, 30));
    EXPECT_TRUE(Drawn(*image).Empty());
}

namespace {

// The text repeated to count bytes.
std::string TextOf(size_t count)
{
    const std::string words = "Wavy jigs, quirky fjords. ";
    std::string text;
    while (text.size() < count)
        text += words;
    text.resize(count);
    return text;
}

// Receives blits instead of drawing and keeps the size of each picture handed to it.
class PictureSizes : public Image {
public:
    PictureSizes(int w, int h)
    {
        mWidth = w;
        mHeight = h;
    }
    void BlitImage(Image* src, int, int, const Rect&, const Color&, int) override
    {
        sizes.emplace_back(src->GetWidth(), src->GetHeight());
    }
    std::vector<std::pair<int, int>> sizes;
};

} // namespace

// Only the part of the text inside the clip is drawn, with the pixels the whole text gives there:
// a text thousands of times longer than its field gives its field's pixels.
TEST(SysFontTest, AClippedTextGivesTheWholeTextsPixelsInsideTheClip)
{
    SysFont font("DejaVu Sans", 12);
    const std::string text = TextOf(400);
    const int width = font.StringWidth(text);
    ASSERT_GT(width, 2000);
    const int w = width + 40, h = 50;

    struct Case {
        const char* what;
        int dx, dy;       // the context's translation
        Rect contextClip; // in the context's coordinates
        Rect fontClip;    // handed to the font, on the destination; empty: none
        bool shadow, bold;
        size_t bytes; // the text drawn: the reference text, or longer with it in front
    } cases[] = {
        {"the start of the text", 0, 0, Rect(0, 0, 160, h), Rect(), false, false, 400},
        {"the middle, translated", 17, 3, Rect(1200, 5, 90, 30), Rect(), false, false, 400},
        {"shadow and bold, cut at the top", -5, 0, Rect(700, 24, 300, 26), Rect(), true, true, 400},
        {"a clip handed to the font", 0, 0, Rect(0, 0, w, h), Rect(60, 10, 50, 20), true, false, 400},
        {"a text of 200,000 bytes", 4, 2, Rect(0, 0, 220, h), Rect(), false, true, 200000},
    };
    for (const Case& c : cases) {
        font.mDrawShadow = c.shadow;
        font.mSimulateBold = c.bold;
        // The whole text, with nothing to cut: the picture the font always made.
        auto whole = Blank(w, h);
        Graphics gw(whole.get());
        gw.Translate(c.dx, c.dy);
        font.DrawText(&gw, 10, 30, text, Color(20, 200, 90), Rect(0, 0, w, h));

        auto cut = Blank(w, h);
        Graphics gc(cut.get());
        gc.Translate(c.dx, c.dy);
        gc.ClipToRect(c.contextClip);
        font.DrawText(&gc, 10, 30, TextOf(c.bytes), Color(20, 200, 90), c.fontClip);

        const Rect shown = c.fontClip.mWidth > 0 ? c.fontClip.Intersection(gc.mClipRect) : gc.mClipRect;
        int inside = 0, differing = 0, outside = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t got = cut->GetPixelBits()[y * w + x];
                if (shown.Contains(x, y)) {
                    inside += (got >> 24) != 0;
                    differing += got != whole->GetPixelBits()[y * w + x];
                } else {
                    outside += got != 0;
                }
            }
        EXPECT_GT(inside, 20) << c.what;
        EXPECT_EQ(differing, 0) << c.what;
        EXPECT_EQ(outside, 0) << c.what;
    }
}

// The picture made for a long text is the size of what shows of it, whatever the text's length.
TEST(SysFontTest, ALongTextMakesAPictureNoLargerThanItsClip)
{
    SysFont font("DejaVu Sans", 12);
    font.mDrawShadow = true;
    font.mSimulateBold = true;
    PictureSizes dest(800, 600);
    Graphics g(&dest);
    g.ClipToRect(100, 50, 120, 30);
    for (int x : {100, -200000, 50}) {
        dest.sizes.clear();
        font.DrawText(&g, x, 70, TextOf(40000), Color::White, g.mClipRect);
        ASSERT_EQ(dest.sizes.size(), 1u) << x;
        EXPECT_LE(dest.sizes[0].first, 120) << x;
        EXPECT_LE(dest.sizes[0].second, font.GetHeight()) << x;
    }
    // Starting right of the clip, nothing is made.
    dest.sizes.clear();
    font.DrawText(&g, 400, 70, TextOf(40000), Color::White, g.mClipRect);
    EXPECT_TRUE(dest.sizes.empty());
}
