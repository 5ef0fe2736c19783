#include "platform/text/TextFont.h"

#include <gtest/gtest.h>

#include <vector>

using plat::TextFont;
using plat::TextFontRequest;

namespace {

std::unique_ptr<TextFont> OpenFont(const std::string& face, int height, int weight = 400, bool italic = false,
                                   bool underline = false)
{
    TextFontRequest r;
    r.face = face;
    r.height = height;
    r.weight = weight;
    r.italic = italic;
    r.underline = underline;
    return TextFont::Open(r);
}

struct Canvas {
    Canvas(int w, int h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) { }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // Bounding box of pixels that differ from the fill; empty when none.
    bool Changed(uint32_t fill, int* minX, int* minY, int* maxX, int* maxY) const
    {
        *minX = *minY = 1 << 30;
        *maxX = *maxY = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y) != fill) {
                    *minX = std::min(*minX, x);
                    *minY = std::min(*minY, y);
                    *maxX = std::max(*maxX, x);
                    *maxY = std::max(*maxY, y);
                }
        return *maxX >= 0;
    }
    int width, height;
    std::vector<uint32_t> pixels;
};

} // namespace

TEST(TextFontTest, MatchesFacesAndHeightRules)
{
    auto em16 = OpenFont("DejaVu Sans", -16);
    ASSERT_NE(em16, nullptr);
    EXPECT_EQ(em16->FamilyName(), "DejaVu Sans");
    EXPECT_GE(em16->Height(), 17);
    EXPECT_LE(em16->Height(), 22);
    EXPECT_GE(em16->Ascent(), 13);
    EXPECT_LT(em16->Ascent(), em16->Height());

    // A positive height is the whole cell.
    auto cell = OpenFont("DejaVu Sans", 30);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->Height(), 30);
    EXPECT_GT(cell->Ascent(), 20);

    // A face that does not exist falls back to a matched one.
    auto missing = OpenFont("No Such Face At All", -12);
    ASSERT_NE(missing, nullptr);
    EXPECT_GT(missing->MeasureWidth("abc"), 0);

    auto bold = OpenFont("DejaVu Sans", -16, 700);
    ASSERT_NE(bold, nullptr);
    EXPECT_GT(bold->MeasureWidth("Hello world"), em16->MeasureWidth("Hello world"));
}

TEST(TextFontTest, MeasuresWithWholePixelAdvances)
{
    auto f = OpenFont("DejaVu Sans", -16);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->MeasureWidth(""), 0);
    int a = f->MeasureWidth("a"), b = f->MeasureWidth("b");
    EXPECT_GT(a, 4);
    EXPECT_LT(a, 16);
    EXPECT_EQ(f->MeasureWidth("ab"), a + b);
    EXPECT_EQ(f->MeasureWidth("aaaa"), 4 * a);
    EXPECT_LT(f->MeasureWidth("iiii"), f->MeasureWidth("WWWW"));
    // Lines are measured apart; the widest counts.
    EXPECT_EQ(f->MeasureWidth("ab\naaaa\r\nb"), 4 * a);
    EXPECT_EQ(f->MeasureWidth("a\tb\x01"), a + b);
    // Code-page bytes above 127 are their own characters (0x80 is the euro sign).
    EXPECT_GT(f->MeasureWidth("\x80"), 4);
    EXPECT_GT(f->MeasureWidth("\xe9"), 4);
    // A limit stops the measuring: the limit when the text is at least that wide.
    EXPECT_EQ(f->MeasureWidth("aaaa", 4 * a), 4 * a);
    EXPECT_EQ(f->MeasureWidth("aaaa", 4 * a + 1), 4 * a);
    EXPECT_EQ(f->MeasureWidth("aaaa\naaaaa", 2 * a + 1), 2 * a + 1);
}

TEST(TextFontTest, DrawsInsideTheTextBoxAndClip)
{
    auto f = OpenFont("DejaVu Sans", -16, 400, false, true);
    ASSERT_NE(f, nullptr);
    const uint32_t fill = 0x80FFFFFF;
    Canvas c(120, 40, fill);
    const std::string text = "Quorvanta";
    int w = f->MeasureWidth(text);
    f->Draw(c.pixels.data(), c.width, c.height, c.width, 10, 5, text, 0x000000);
    int minX, minY, maxX, maxY;
    ASSERT_TRUE(c.Changed(fill, &minX, &minY, &maxX, &maxY));
    EXPECT_GE(minX, 9);
    EXPECT_LE(maxX, 10 + w);
    EXPECT_GE(minY, 5);
    EXPECT_LT(maxY, 5 + f->Height());
    // The underline lies below the baseline; alpha of the destination is kept.
    EXPECT_GT(maxY, 5 + f->Ascent());
    bool anyBlack = false;
    for (uint32_t p : c.pixels) {
        EXPECT_EQ(p >> 24, 0x80u);
        anyBlack = anyBlack || (p & 0xFFFFFF) == 0;
    }
    EXPECT_TRUE(anyBlack);

    Canvas clipped(120, 40, fill);
    f->Draw(clipped.pixels.data(), clipped.width, clipped.height, clipped.width, 10, 5, text, 0xFF0000, 30, 0, 20, 40);
    ASSERT_TRUE(clipped.Changed(fill, &minX, &minY, &maxX, &maxY));
    EXPECT_GE(minX, 30);
    EXPECT_LT(maxX, 50);

    // Far outside the buffer nothing is touched and nothing fails.
    Canvas outside(20, 20, fill);
    f->Draw(outside.pixels.data(), 20, 20, 20, -5000, 3000, text, 0);
    f->Draw(outside.pixels.data(), 20, 20, 20, 2000000000, -2000000000, text, 0);
    EXPECT_FALSE(outside.Changed(fill, &minX, &minY, &maxX, &maxY));
}
