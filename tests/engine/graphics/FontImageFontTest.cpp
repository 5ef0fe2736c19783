/*
 * Tests ImageFont by writing a descriptor to a temporary file and loading it through a fake host
 * that serves one solid-colour strip for any path ending in "strip.png". Most tests build the font
 * through the fixture, which appends extra commands to the base descriptor and expects no error
 * popup. They then read metrics, character widths and the active layer list, or draw through a
 * Graphics over a RecordingImage and inspect the recorded blits. Changes to point size, scale or
 * tags only show after the next measuring call or EnsureActiveLayers, so the tests call one of
 * these before reading layers. Clones share the loaded font data through its reference count.
 */
#include "engine/graphics/ImageFont.h"

#include "common/TempDir.h"
#include "engine/graphics/FontData.h"
#include "engine/graphics/Graphics.h"
#include "FontTestSupport.h"

#include <gtest/gtest.h>

using namespace Kivo;
using fonttest::FakeFontHost;
using fonttest::RecordingImage;

namespace {

// The strip lives in the host for the fixture's life, so Strip() can compare blit sources against
// it.
class ImageFontTest : public ::testing::Test {
protected:
    ImageFontTest()
    {
        // Widths 5, 7 and 9 give a 21 by 16 strip whose spans match the Rects list of
        // kBaseDescriptor.
        mHost.AddImage("strip.png", fonttest::MakeStrip({5, 7, 9}, 16, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
    }

    // Passing withBase false lets a test supply a whole descriptor without the Main layer.
    std::unique_ptr<ImageFont> Make(const std::string& extra, bool withBase = true)
    {
        mDir.Write("font.txt", (withBase ? std::string(fonttest::kBaseDescriptor) : std::string()) + extra);
        auto font = std::make_unique<ImageFont>(&mHost, mDir.File("font.txt"));
        // gtest streams the message only when the expectation fails, so front() is read only when
        // a popup exists.
        EXPECT_TRUE(mHost.mPopups.empty()) << mHost.mPopups.front();
        return font;
    }

    Image* Strip() { return mHost.mImages.at("strip.png").get(); }

    qvtest::TempDir mDir;
    FakeFontHost mHost;
};

} // namespace

TEST_F(ImageFontTest, MetricsMeasuringAndKerning)
{
    auto font = Make("LayerSetKerningPairs Main ('ab') (-2);\nLayerSetSpacing Main 1;\nLayerSetHeight Main 20;\n"
                     "LayerSetLineSpacingOffset Main 3;\nLayerSetAscentPadding Main 2;\n");
    ASSERT_TRUE(font->IsLoaded());
    EXPECT_EQ(font->GetPointSize(), 16);
    EXPECT_EQ(font->GetDefaultPointSize(), 16);
    // Ascent 12 comes from the base descriptor, so descent is 20 − 12 = 8 and line spacing is 20 +
    // 3 = 23.
    EXPECT_EQ(font->GetAscent(), 12);
    EXPECT_EQ(font->GetHeight(), 20);
    EXPECT_EQ(font->GetDescent(), 8);
    EXPECT_EQ(font->GetAscentPadding(), 2);
    EXPECT_EQ(font->GetLineSpacingOffset(), 3);
    EXPECT_EQ(font->GetLineSpacing(), 23);

    EXPECT_EQ(font->CharWidth('a'), 5);
    // The pair 'ab' applies when 'b' follows 'a': 'b' is 7 wide, minus 2 of kerning, plus 1 of
    // spacing, giving 6.
    EXPECT_EQ(font->CharWidthKern('b', 'a'), 7 - 2 + 1);
    // No pair is defined for 'a' then 'c', so only the spacing adds to 9.
    EXPECT_EQ(font->CharWidthKern('c', 'a'), 9 + 1);
    // Two characters: both widths plus the pair's kerning and the spacing; the last gets neither.
    EXPECT_EQ(font->StringWidth("ab"), 5 + 7 - 2 + 1);
    EXPECT_EQ(font->StringWidth(""), 0);
    // 'z' has no entry in the image map, so it measures 0.
    EXPECT_EQ(font->StringWidth("z"), 0);

    RecordingImage dest;
    Graphics g(&dest);
    int width = -1;
    std::vector<Rect> rects;
    // Each rect starts at y 50 − 12 = 38 and is as tall as the 16-pixel image rect.
    font->DrawTextLayered(&g, 100, 50, "ab", Color::White, Rect(), &rects, &width);
    EXPECT_EQ(width, font->StringWidth("ab"));
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], Rect(100, 38, 5, 16));
    // The second character starts at 100 + 5 − 2 + 1 = 104. The total width is 11 because the last
    // character gets no spacing.
    EXPECT_EQ(rects[1], Rect(100 + 5 - 2 + 1, 38, 7, 16));
}

TEST_F(ImageFontTest, PointSizeScaleAndLayerChoice)
{
    // Main only applies from 10 points up. Bold needs the tag 'bold'. Plain is dropped when
    // "Plain" is set, has no point size and no range, and widens 'a'.
    auto font =
        Make("LayerPointRange Main 10 -1;\n"
             "CreateLayerFrom Bold Main;\nLayerRequireTags Bold ('bold');\nLayerSetCharWidths Bold ('a') (20);\n"
             "CreateLayerFrom Plain Main;\nLayerExcludeTags Plain (\"Plain\");\nLayerSetCharWidths Plain ('a') (30);\n"
             "LayerSetPointSize Plain 0;\nLayerPointRange Plain -1 -1;\n");
    // Scale 1 at the layer's own point size uses its image directly.
    ASSERT_EQ(font->mActiveLayerList.size(), 2u);
    // The point size equals Main's own 16 and the scale is 1, so no scaled copy is made.
    EXPECT_EQ(font->mActiveLayerList.front().mScaledImage, Strip());
    EXPECT_FALSE(font->mActiveLayerList.front().mOwnsImage);
    EXPECT_EQ(font->CharWidth('b'), 7);
    // With Main and Plain both active, 'a' measures as Plain's 30, not Main's 5.
    EXPECT_EQ(font->CharWidth('a'), 30);

    // 24 points over a layer made for 16: width 7 becomes 10 (10.5 truncated). A layer without
    // a point size keeps its values at scale 1.
    font->SetPointSize(24);
    EXPECT_EQ(font->GetAscent(), 12); // stale until the next measuring
    // This measuring rebuilds the layers: 7 × 24 / 16 = 10.5, truncated to 10. The ascent becomes
    // 12 × 24 / 16 = 18.
    EXPECT_EQ(font->CharWidth('b'), 10);
    EXPECT_EQ(font->GetAscent(), 18);
    EXPECT_EQ(font->CharWidth('a'), 30);
    ASSERT_EQ(font->mActiveLayerList.size(), 2u);
    const ActiveFontLayer& scaled = font->mActiveLayerList.front();
    EXPECT_TRUE(scaled.mOwnsImage);
    // The scaled rects sit side by side with truncated widths: 'a' 7.5 → 7 at x 0, 'b' 10 at x 7,
    // 'c' 13.5 → 13 at x 17. The scaled image is therefore 30 wide, not 31.
    EXPECT_EQ(scaled.mScaledCharImageRects[static_cast<unsigned char>('a')], Rect(0, 0, 7, 24));
    EXPECT_EQ(scaled.mScaledCharImageRects[static_cast<unsigned char>('b')], Rect(7, 0, 10, 24));
    EXPECT_EQ(scaled.mScaledCharImageRects[static_cast<unsigned char>('c')], Rect(17, 0, 13, 24));
    EXPECT_EQ(scaled.mScaledImage->GetWidth(), 30);
    EXPECT_EQ(scaled.mScaledImage->GetHeight(), 24);
    // The second active layer has no point size, so it uses its image as it is.
    EXPECT_FALSE(font->mActiveLayerList.back().mOwnsImage);

    RecordingImage dest;
    Graphics g(&dest);
    int width = 0;
    font->DrawTextLayered(&g, 0, 30, "b", Color::White, Rect(), nullptr, &width);
    // A single character gets no spacing, so the width equals the scaled width of 'b'.
    EXPECT_EQ(width, 10);

    // Any other scale builds a scaled copy even for a layer without a point size.
    font->SetScale(2.0);
    font->EnsureActiveLayers();
    for (const auto& active : font->mActiveLayerList)
        EXPECT_TRUE(active.mOwnsImage);
    // The point ratio and the scale multiply: 'a' on Plain is 30 × 2, and 'b' on Main is 7 × 24 /
    // 16 × 2 = 21.
    EXPECT_EQ(font->CharWidth('a'), 60);
    EXPECT_EQ(font->CharWidth('b'), 21);
    // Resetting the scale keeps it from affecting the widths checked below.
    font->SetScale(1.0);

    // Below the minimum point size the layer is left out.
    font->SetPointSize(9);
    font->EnsureActiveLayers();
    EXPECT_EQ(font->mActiveLayerList.size(), 1u); // only Plain, which has no range
    // The minimum is inclusive, so Main is active again at 10 points.
    font->SetPointSize(10);

    // Required and excluded tags, in any letter case.
    EXPECT_TRUE(font->AddTag("bold"));
    // AddTag returns false when the tag is already present in any letter case.
    EXPECT_FALSE(font->AddTag("BOLD"));
    EXPECT_FALSE(font->AddTag("Bold"));
    EXPECT_TRUE(font->HasTag("bOLD"));
    // With Main, Bold and Plain active, 'a' still measures as Plain's 30.
    EXPECT_EQ(font->CharWidth('a'), 30);
    font->EnsureActiveLayers();
    EXPECT_EQ(font->mActiveLayerList.size(), 3u);
    EXPECT_TRUE(font->AddTag("plain"));
    // Excluding Plain leaves Bold's 20 at 10 of 16 points, which is 12.
    EXPECT_EQ(font->CharWidth('a'), 20 * 10 / 16);
    EXPECT_TRUE(font->RemoveTag("bold"));
    // RemoveTag returns false when the tag is absent.
    EXPECT_FALSE(font->RemoveTag("bold"));
    EXPECT_EQ(font->CharWidth('a'), 5 * 10 / 16);
}

TEST_F(ImageFontTest, PiecesDrawInBucketOrderWithLayerColours)
{
    // A colour multiplier of 0.5 becomes 127. The addend's bytes add 0x10 to red, 0x20 to green
    // and 0x30 to blue.
    auto font = Make("LayerSetBaseOrder Main 0;\nLayerSetColorMult Main (0.5 0.5 0.5 1);\n"
                     "CreateLayerFrom Under Main;\nLayerSetBaseOrder Under -1;\nLayerSetDrawMode Under 1;\n"
                     "LayerSetColorMult Under (1 1 1 1);\nLayerSetColorAdd Under 0x00102030;\n"
                     "LayerSetCharOrders Under ('c') (200);\n");
    RecordingImage dest;
    Graphics g(&dest);
    // These distinctive context settings let the checks after drawing see that the font restores
    // them.
    g.SetColor(Color(1, 2, 3, 4));
    g.SetDrawMode(0);
    g.SetTintImages(false);
    font->DrawText(&g, 10, 20, "abc", Color(255, 200, 100, 255), Rect());

    // Under (base -1) lies below Main (base 0) for every character, except its 'c' whose order
    // 200 lands in the top bucket.
    ASSERT_EQ(dest.mBlits.size(), 6u);
    // No kerning or spacing is set here, so the characters start at 10, 10 + 5 and 15 + 7.
    const int xs[] = {10, 15, 22};
    const int order[][2] = {{1, 0}, {1, 1}, {0, 0}, {0, 1}, {0, 2}, {1, 2}}; // {layer 0 Main / 1 Under, char}
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto& b = dest.mBlits[i];
        bool under = order[i][0] == 1;
        int ch = order[i][1];
        EXPECT_EQ(b.x, xs[ch]);
        // The baseline is at 20 and the ascent is 12, so every piece starts at y 8.
        EXPECT_EQ(b.y, 8);
        EXPECT_EQ(b.src, Strip());
        EXPECT_EQ(b.drawMode, under ? 1 : 0);
        // Multiplier 127 halves (integer division), the addend is capped at 255.
        EXPECT_EQ(b.color, under ? Color(255, 232, 148, 255) : Color(127, 99, 49, 255));
    }
    // The context's colour, mode and tint flag come back.
    EXPECT_EQ(g.GetColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(g.GetDrawMode(), 0);
    EXPECT_FALSE(g.GetTintImages());

    // A character order of -300 lands in bucket 0, under everything.
    auto low = Make("CreateLayerFrom Top Main;\nLayerSetBaseOrder Top 5;\nLayerSetCharOrders Top ('b') (-300);\n");
    RecordingImage dest2;
    Graphics g2(&dest2);
    low->DrawText(&g2, 0, 20, "ab", Color::White, Rect());
    ASSERT_EQ(dest2.mBlits.size(), 4u);
    EXPECT_EQ(dest2.mBlits[0].x, 5); // Top's 'b'
    EXPECT_EQ(dest2.mBlits[1].x, 0); // Main's 'a'
    EXPECT_EQ(dest2.mBlits[2].x, 5); // Main's 'b'
    EXPECT_EQ(dest2.mBlits[3].x, 0); // Top's 'a'
    // Top has no colour settings, so white passes through unchanged.
    EXPECT_EQ(dest2.mBlits[0].color, Color::White);
}

TEST_F(ImageFontTest, CommandPoolLimitsOneDraw)
{
    auto font = Make("CreateLayerFrom Second Main;\n");
    // The destination is wide enough that no piece falls outside it.
    RecordingImage dest(100000, 100);
    Graphics g(&dest);
    std::string text(3000, 'a');
    int width = 0;
    std::vector<Rect> rects;
    font->DrawTextLayered(&g, 0, 20, text, Color::White, Rect(), &rects, &width);
    // Two layers drawing one piece per character fill a pool of 4096 after 2048 characters. Only
    // those are measured: 2048 × 5, with no spacing set.
    EXPECT_EQ(width, 2048 * 5);
    EXPECT_EQ(rects.size(), 4096u);
    EXPECT_EQ(dest.mBlits.size(), 4096u);
    // The pool is free again for the next draw.
    font->DrawTextLayered(&g, 0, 20, "aa", Color::White, Rect(), nullptr, &width);
    EXPECT_EQ(width, 10);
}

TEST_F(ImageFontTest, CharacterMapAppliesBeforeLookup)
{
    // 'A' and 'B' are mapped to 'a' and 'b', so "AB" measures 5 + 7.
    auto font = Make("SetCharMap ('A' 'B') ('a' 'b');\n");
    EXPECT_EQ(font->StringWidth("AB"), 12);
    EXPECT_EQ(font->StringWidth("ab"), 12);
    // Define names are looked up regardless of letter case, and the stored list comes back
    // comma-separated.
    EXPECT_EQ(font->GetDefineText("widths"), "(5, 7, 9)");
    EXPECT_EQ(font->GetDefineText("none"), "");
}

TEST_F(ImageFontTest, CopiesShareDataAndOutliveTheOriginal)
{
    auto font = Make("");
    font->SetPointSize(32);
    font->AddTag("x");
    font->EnsureActiveLayers();
    // The clone was made at 32 points with tag "x" and active layers already built.
    std::unique_ptr<Font> clone(font->Clone());
    auto* copy = static_cast<ImageFont*>(clone.get());
    EXPECT_EQ(copy->mFontData, font->mFontData);
    EXPECT_EQ(copy->mFontData->mRefCount, 2);
    EXPECT_TRUE(copy->HasTag("X"));
    ASSERT_EQ(copy->mActiveLayerList.size(), 1u);
    EXPECT_TRUE(copy->mActiveLayerList.front().mOwnsImage);
    // Each copy builds its own scaled image even though the font data is shared.
    EXPECT_NE(copy->mActiveLayerList.front().mScaledImage, font->mActiveLayerList.front().mScaledImage);
    font.reset();
    EXPECT_EQ(copy->mFontData->mRefCount, 1);
    // At 32 points against 16, (5 + 7 + 9) × 2 = 42.
    EXPECT_EQ(copy->StringWidth("abc"), 42);
    RecordingImage dest;
    Graphics g(&dest);
    copy->DrawText(&g, 0, 30, "abc", Color::White, Rect());
    EXPECT_EQ(dest.mBlits.size(), 3u);
}

TEST_F(ImageFontTest, FontOverFailedDataMeasuresNothing)
{
    // The fixture's Make is not used here because it fails the test on any popup.
    mDir.Write("bad.txt", std::string(fonttest::kBaseDescriptor) + "Nonsense;\n");
    ImageFont font(&mHost, mDir.File("bad.txt"));
    // The unknown command produces exactly one popup and leaves the font unloaded.
    EXPECT_EQ(mHost.mPopups.size(), 1u);
    EXPECT_FALSE(font.IsLoaded());
    EXPECT_EQ(font.StringWidth("abc"), 0);
    EXPECT_EQ(font.GetHeight(), 0);
    EXPECT_EQ(font.GetAscent(), 0);
    RecordingImage dest;
    Graphics g(&dest);
    int width = -1;
    font.DrawTextLayered(&g, 0, 0, "abc", Color::White, Rect(), nullptr, &width);
    EXPECT_EQ(width, 0);
    EXPECT_TRUE(dest.mBlits.empty());
}

TEST_F(ImageFontTest, HugeFactorsFromADescriptorStaySafe)
{
    // A point size of 1 makes SetPointSize(2000000000) a factor of two billion on widths that
    // already equal INT_MAX.
    auto font = Make("LayerSetPointSize Main 1;\nLayerSetCharWidths Main ('a' 'b') (2147483647 2147483647);\n"
                     "LayerSetKerningPairs Main ('ab') (127);\nLayerSetSpacing Main 2147483647;\n");
    font->SetPointSize(2000000000);
    // Only the sign of the results is checked, since the products of these factors exceed the int
    // range.
    EXPECT_GE(font->StringWidth("ab"), 0);
    RecordingImage dest;
    Graphics g(&dest);
    int width = 0;
    font->DrawTextLayered(&g, 0, 0, "abab", Color::White, Rect(), nullptr, &width);
    EXPECT_GT(width, 0);
}

TEST(ImageFontLegacyTest, LegacyFontDrawsWithItsOwnImage)
{
    qvtest::TempDir dir;
    // The widths file gives 'a' 5 and 'b' 7. StringWidth below shows a space measuring 4 and an
    // ascent of 10.
    dir.Write("widths.txt", "4 10\na 5\nb 7\n");
    auto image = fonttest::MakeStrip({5, 7}, 12, {0xFFFFFFFF});
    ImageFont font(image.get(), dir.File("widths.txt"));
    // The caller's image is destroyed before any drawing, so the font has to draw from an image of
    // its own.
    image.reset();
    // A legacy font has no point size, and its height is the strip's 12 rows.
    EXPECT_EQ(font.GetPointSize(), 0);
    EXPECT_EQ(font.GetAscent(), 10);
    EXPECT_EQ(font.GetHeight(), 12);
    // 5 + 4 + 7 = 16. Capital letters measure as their lower-case forms, giving 12 for "AB".
    EXPECT_EQ(font.StringWidth("a b"), 16);
    EXPECT_EQ(font.StringWidth("AB"), 12);
    RecordingImage dest;
    Graphics g(&dest);
    font.DrawText(&g, 0, 20, "a b", Color::White, Rect());
    // The space advances without drawing anything visible.
    ASSERT_EQ(dest.mBlits.size(), 2u);
    // 'b' starts after 'a' and the space: 5 + 4 = 9.
    EXPECT_EQ(dest.mBlits[1].x, 9);
    EXPECT_EQ(dest.mBlits[0].src->GetWidth(), 12);
}
