// Draws a line in a system font and a line in an image font built from it, and writes the
// picture under the test output folder for people to look at.
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SysFont.h"

#include "common/TempDir.h"
#include "common/TestPictures.h"
#include "FontTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace Kivo;

namespace {

// Pixels in rows [top, bottom) that differ from the background.
int ChangedIn(MemoryImage& image, int top, int bottom, uint32_t background)
{
    // Rows are assumed to be exactly GetWidth() pixels apart. Any pixel not exactly equal to the
    // background counts, including the shadow's.
    int count = 0;
    const uint32_t* bits = image.GetPixelBits();
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            count += bits[y * image.GetWidth() + x] != background;
    return count;
}

} // namespace

TEST(FontPngOutputTest, SystemAndImageFontLines)
{
    // An opaque background means any drawn text or shadow pixel changes the value.
    const uint32_t background = 0xFFF4F0E0;
    MemoryImage page;
    page.ResetToSize(420, 110);
    uint32_t* bits = page.GetPixelBits();
    std::fill(bits, bits + 420 * 110, background);
    page.MarkBitsChanged();
    Graphics g(&page);

    SysFont sys("DejaVu Sans", 14);
    sys.DrawText(&g, 10, 35, "Quorvanta: system font, 14 points", Color(20, 40, 120), Rect(0, 0, 420, 110));

    // An image font whose strip is rendered from a bold system font, with a soft shadow layer.
    SysFont source("DejaVu Sans", 16, true);
    // The trailing space gives the image font a width for the gaps between words in the line drawn
    // at 85.
    const std::string chars = "abcdefghijklmnopqrstuvwxyz ";
    std::vector<int> widths;
    int total = 0;
    for (char c : chars) {
        widths.push_back(source.CharWidth(c));
        total += widths.back();
    }
    auto strip = std::make_unique<MemoryImage>();
    // The strip is one text line high. Each glyph is drawn with its baseline at the source ascent,
    // so it fits the strip.
    strip->ResetToSize(total, source.GetHeight());
    strip->ClearBits();
    Graphics gs(strip.get());
    int x = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        source.DrawText(&gs, x, source.GetAscent(), std::string(1, chars[i]), Color::White, Rect());
        x += widths[i];
    }

    std::string charList, widthList;
    for (size_t i = 0; i < chars.size(); ++i) {
        // Builds the quoted character list and the matching width list in the same order,
        // separated by spaces.
        charList += std::string(i ? " '" : "'") + chars[i] + "'";
        widthList += (i ? " " : "") + std::to_string(widths[i]);
    }
    fonttest::FakeFontHost host;
    host.AddImage("strip.png", std::move(strip));
    qvtest::TempDir dir;
    // Follows the shape of the base test descriptor but with measured widths. It adds a Shadow
    // layer copied from Main, drawn below it, offset 2 right and 2 down, in half-transparent
    // black.
    dir.Write("font.txt",
              "SetDefaultPointSize 16;\n"
              "Define Chars (" +
                  charList +
                  ");\n"
                  "Define Widths (" +
                  widthList +
                  ");\n"
                  "CreateHorzSpanRectList Rects (0 0 0 " +
                  std::to_string(source.GetHeight()) +
                  ") Widths;\n"
                  "CreateLayer Main;\nLayerSetImage Main 'strip.png';\nLayerSetImageMap Main Chars Rects;\n"
                  "LayerSetCharWidths Main Chars Widths;\nLayerSetAscent Main " +
                  std::to_string(source.GetAscent()) +
                  ";\n"
                  "LayerSetPointSize Main 16;\n"
                  "CreateLayerFrom Shadow Main;\nLayerSetBaseOrder Shadow -1;\nLayerSetOffset Shadow (2 2);\n"
                  "LayerSetColorMult Shadow (0 0 0 0.5);\n");
    ImageFont image(&host, dir.File("font.txt"));
    ASSERT_TRUE(image.IsLoaded()) << (host.mPopups.empty() ? "" : host.mPopups[0]);
    // At 20 points, the layer made for 16 is scaled by 1.25.
    image.SetPointSize(20);
    image.DrawText(&g, 10, 85, "image font at twenty points", Color(200, 60, 20), Rect());

    // The system line's baseline is 35 and the image line's is 85, so each band must hold more
    // than 100 changed pixels of its own line.
    EXPECT_GT(ChangedIn(page, 0, 45, background), 100);
    EXPECT_GT(ChangedIn(page, 55, 110, background), 100);
    // The path is rebuilt from the same folder and file name so the written picture can be
    // reopened and checked to hold over 1000 bytes.
    const std::string out = std::string(QV_TEST_OUTPUT_DIR) + "/fonts.png";
    ASSERT_TRUE(qvtest::WriteOutputPicture("fonts.png", page.GetPixelBits(), page.GetWidth(), page.GetHeight()));
    FILE* check = std::fopen(out.c_str(), "rb");
    ASSERT_NE(check, nullptr);
    std::fseek(check, 0, SEEK_END);
    EXPECT_GT(std::ftell(check), 1000);
    std::fclose(check);
}
