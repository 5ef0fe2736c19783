#include "engine/graphics/SysFont.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <memory>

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
