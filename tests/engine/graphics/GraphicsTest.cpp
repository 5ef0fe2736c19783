/*
 * Exercises the software Graphics front end by drawing into RecordingImage, which logs each
 * request it receives instead of touching pixels, and into FakeFont, which treats every character
 * as 10 pixels wide and logs each text run. Each test builds a Graphics over such an image and
 * sets state such as colour, translation, clip, scale or font. It then checks which Image
 * operations arrive and with what destination rectangles, source rectangles or line end points.
 * The tiled box test instead draws into a real MemoryImage built with GraphicsTestUtil.h and
 * compares every pixel.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GraphicsTestUtil.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"

using namespace Kivo;
using namespace Kivo::test;

namespace {

// Records the operation and arguments each drawing request reaches.
struct RecordingImage : Image {
    // Names of the Image operations in the order Graphics called them; tests compare the whole
    // sequence, so an extra or missing call fails them.
    std::vector<std::string> calls;
    std::vector<Rect> rects; // rectangle argument (fills, outlines, destination, stretched destination)
    // One source rectangle per blit; fills and outlines add none, so an index here need not match
    // the same index in rects.
    std::vector<Rect> srcs;
    // Holds only the most recent line; BlitImageRotated overwrites it with its position and
    // rotation centre, so a test can read one or the other, not both.
    std::vector<double> line;
    // Only the size is set; StateStack expects a fresh Graphics to clip to exactly this size.
    RecordingImage(int w, int h)
    {
        mWidth = w;
        mHeight = h;
    }
    void FillRect(const Rect& r, const Color&, int) override
    {
        calls.push_back("FillRect");
        rects.push_back(r);
    }
    void DrawRect(const Rect& r, const Color&, int) override
    {
        calls.push_back("DrawRect");
        rects.push_back(r);
    }
    void DrawLine(double x1, double y1, double x2, double y2, const Color&, int) override
    {
        calls.push_back("DrawLine");
        line = {x1, y1, x2, y2};
    }
    void BlitImage(Image*, int x, int y, const Rect& s, const Color&, int) override
    {
        calls.push_back("BlitImage");
        // The destination is recorded as position plus source size, so a source narrowed by
        // clipping also shows up as a narrower destination.
        rects.push_back(Rect(x, y, s.mWidth, s.mHeight));
        srcs.push_back(s);
    }
    void BlitImageMirrored(Image*, int x, int y, const Rect& s, const Color&, int) override
    {
        calls.push_back("BlitImageMirrored");
        rects.push_back(Rect(x, y, s.mWidth, s.mHeight));
        srcs.push_back(s);
    }
    void BlitImageStretched(Image*, const Rect& d, const Rect& s, const Rect&, const Color&, int, bool) override
    {
        calls.push_back("BlitImageStretched");
        rects.push_back(d);
        srcs.push_back(s);
    }
    void BlitImageRotated(Image*, float x, float y, const Rect& s, const Rect&, const Color&, int, double, float cx,
                          float cy) override
    {
        calls.push_back("BlitImageRotated");
        line = {x, y, cx, cy};
        srcs.push_back(s);
    }
};

// Every character 10 pixels wide; ascent 15, padding 2, height 20, line spacing 25.
struct FakeFont : Font {
    // One DrawText call: pen position, the text piece and the colour it was drawn in, which is how
    // the tagged text tests see colour switches.
    struct Drawn {
        int x, y;
        std::string text;
        Color color;
    };
    std::vector<Drawn> drawn;
    FakeFont()
    {
        // WrappedText's first baseline of 13 comes from this ascent of 15 less the padding of 2.
        mAscent = 15;
        mAscentPadding = 2;
        mHeight = 20;
        mLineSpacingOffset = 5;
    }
    // Width is 10 per byte, so "abcd" measures 40 and every centring and wrapping number below is
    // a multiple of 10.
    int StringWidth(const std::string& t) override { return int(t.size()) * 10; }
    void DrawText(Graphics*, int x, int y, const std::string& t, const Color& c, const Rect&) override
    {
        drawn.push_back({x, y, t, c});
    }
    // Only the text pieces, so splits can be compared without positions or colours.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> r;
        for (const Drawn& d : drawn)
            r.push_back(d.text);
        return r;
    }
};

} // namespace

TEST(GraphicsTest, FillRectTranslationTruncationAndAlpha)
{
    // Each case holds a fractional horizontal translation, the number of rectangles expected and
    // the first one; 0.7 and -0.7 both leave the 1x1 fill at x 0, while -1.2 pushes it past the
    // left edge and the recorded fill is cut to zero width.
    struct Case {
        float tx;
        int calls;
        Rect r;
    } cases[] = {{0.7f, 1, Rect(0, 0, 1, 1)}, {-0.7f, 1, Rect(0, 0, 1, 1)}, {-1.2f, 1, Rect(0, 0, 0, 1)}};
    for (const Case& c : cases) {
        RecordingImage img(20, 20);
        Graphics g(&img);
        g.SetColor(Color::White);
        g.Translate(c.tx, 0.0f);
        g.FillRect(0, 0, 1, 1);
        // ASSERT rather than EXPECT, so rects[0] below is never read from an empty vector.
        ASSERT_EQ(img.rects.size(), size_t(c.calls));
        EXPECT_EQ(img.rects[0], c.r) << c.tx;
    }
    RecordingImage img(20, 20);
    Graphics g(&img);
    // Alpha 0 in additive mode: fills and outlines are expected to be dropped before they reach
    // the image, while a line still goes through.
    g.SetColor(Color(1, 2, 3, 0));
    g.SetDrawMode(Graphics::DRAWMODE_ADDITIVE);
    g.FillRect(0, 0, 5, 5);
    g.DrawRect(0, 0, 5, 5);
    EXPECT_TRUE(img.calls.empty());
    g.DrawLine(0, 0, 5, 5); // lines do not test the alpha
    EXPECT_EQ(img.calls, std::vector<std::string>{"DrawLine"});
}

TEST(GraphicsTest, DrawRectOutlineOrClippedFills)
{
    RecordingImage img(20, 20);
    Graphics g(&img);
    g.SetColor(Color::White);
    g.DrawRect(10, 10, 5, 5);
    EXPECT_EQ(img.calls, std::vector<std::string>{"DrawRect"});
    EXPECT_EQ(img.rects[0], Rect(10, 10, 5, 5));
    img.calls.clear();
    img.rects.clear();
    // The clip ends at x 12, so the 5x5 outline at x 10 is cut: top and bottom edges shrink to
    // width 2 (10..11), the left edge covers rows 11..14, and the right edge at x 14 lies wholly
    // outside and becomes the empty Rect(0, 0, 0, 0).
    g.ClipToRect(0, 0, 12, 20);
    g.DrawRect(10, 10, 5, 5);
    EXPECT_EQ(img.calls, std::vector<std::string>(4, "FillRect"));
    EXPECT_EQ(img.rects,
              (std::vector<Rect>{Rect(10, 10, 2, 1), Rect(10, 15, 2, 1), Rect(10, 11, 1, 4), Rect(0, 0, 0, 0)}));
    // Negative sizes go through the clipped fills: the base outline would reach above the clip.
    img.calls.clear();
    img.rects.clear();
    g.DrawRect(5, 1, -2, -3);
    EXPECT_EQ(img.calls, std::vector<std::string>(4, "FillRect"));
    // Empty fills are allowed; any fill that still has area must start at y 0 or below, inside the
    // clip.
    for (const Rect& r : img.rects)
        EXPECT_TRUE(r.mWidth <= 0 || r.mHeight <= 0 || r.mY >= 0);
}

TEST(GraphicsTest, StateStack)
{
    RecordingImage img(20, 20), other(5, 5);
    Graphics g(&img);
    // With nothing saved the clip stays the whole 20x20 image.
    g.RestoreState(); // empty stack: nothing
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 20, 20));
    g.SaveState();
    g.ClipToRect(0, 0, 10, 10);
    g.mDestImage = &other;
    g.SetColor(Color(1, 2, 3));
    // Clip, destination image and colour all return to their saved values; the restored colour is
    // the opaque black a new Graphics starts with.
    g.RestoreState();
    EXPECT_EQ(g.mClipRect, Rect(0, 0, 20, 20));
    EXPECT_EQ(g.mDestImage, &img);
    EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
    // A default Graphics draws into the shared empty image with an empty clip.
    Graphics empty;
    EXPECT_EQ(empty.mDestImage, Graphics::SharedEmptyImage());
    EXPECT_EQ(empty.mClipRect, Rect(0, 0, 0, 0));
}

TEST(GraphicsTest, ClipLineAgainstEdges)
{
    RecordingImage img(10, 10);
    Graphics g(&img);
    // The line has slope 0.5; entering at x 0 gives y = 0 + 0.5 * 5 = 2.5, and the right end stops
    // at x 9, the last column of the 10-wide image, giving y = 0.5 * 14 = 7.
    double x1 = -5, y1 = 0, x2 = 15, y2 = 10;
    ASSERT_TRUE(g.ClipLine(x1, y1, x2, y2));
    EXPECT_DOUBLE_EQ(x1, 0);
    EXPECT_DOUBLE_EQ(y1, 2.5);
    EXPECT_DOUBLE_EQ(x2, 9);
    EXPECT_DOUBLE_EQ(y2, 7);
    // From x -5 to -1 the line stays left of the image, so ClipLine rejects it.
    double a = -5, b = 0, c = -1, d = 3;
    EXPECT_FALSE(g.ClipLine(a, b, c, d));
    // End points within the last row used to be extrapolated past the right edge.
    RecordingImage wide(16, 12);
    Graphics w(&wide);
    // Clip spans x 2..12 and y 1..9; both clipped end points must stay within those limits.
    w.ClipToRect(2, 1, 11, 9);
    double p1 = 14.5712, q1 = 8.8152, p2 = -6.4288, q2 = 13.8152;
    ASSERT_TRUE(w.ClipLine(p1, q1, p2, q2));
    EXPECT_LE(std::max(p1, p2), 12.0);
    EXPECT_LE(std::max(q1, q2), 9.0);
    // The half-pixel translation reaches the image unrounded: both x values grow by exactly 0.5.
    g.Translate(0.5f, 0.0f);
    g.DrawLine(1, 1, 3, 1);
    EXPECT_EQ(img.line, (std::vector<double>{1.5, 1, 3.5, 1}));
}

TEST(GraphicsTest, DrawImageClipsSourceAndScales)
{
    RecordingImage img(100, 100);
    auto src = MakeImage(10, 10, 0xFFFFFFFFu);
    Graphics g(&img);
    // An 11-wide source rectangle over a 10-wide image is refused outright, not trimmed.
    g.DrawImage(src.get(), 0, 0, Rect(0, 0, 11, 10)); // reaches beyond the source
    EXPECT_TRUE(img.calls.empty());
    // With the clip starting at x 5, the blit starts at x 5 and keeps only source columns 5..9.
    g.ClipToRect(5, 0, 100, 100);
    g.DrawImage(src.get(), 0, 0, Rect(0, 0, 10, 10));
    ASSERT_EQ(img.srcs.size(), 1u);
    EXPECT_EQ(img.rects[0], Rect(5, 0, 5, 10));
    EXPECT_EQ(img.srcs[0], Rect(5, 0, 5, 10));
    // Mirrored: a cut on the destination's left removes source columns on the right.
    g.DrawImageMirrored(src.get(), 0, 0, Rect(0, 0, 10, 10));
    EXPECT_EQ(img.calls.back(), "BlitImageMirrored");
    // The same 5-column cut on a mirrored image keeps source columns 0..4.
    EXPECT_EQ(img.srcs.back(), Rect(0, 0, 5, 10));

    RecordingImage big(300, 300);
    Graphics s(&big);
    // Scale 2 about (100, 100): x 110 maps to 100 + 10 * 2 = 120, y stays 100, and the 10x10
    // source becomes 20x20, so a stretched blit is used.
    s.mScaleX = s.mScaleY = 2;
    s.mScaleOrigX = s.mScaleOrigY = 100;
    s.DrawImage(src.get(), 110, 100);
    ASSERT_EQ(big.calls, std::vector<std::string>{"BlitImageStretched"});
    EXPECT_EQ(big.rects[0], Rect(120, 100, 20, 20));
}

TEST(GraphicsTest, TransformChoosesDraw)
{
    RecordingImage img(100, 100);
    auto src = MakeImage(10, 10, 0xFFFFFFFFu);
    Graphics g(&img);
    ImageTransform mirror;
    mirror.Scale(-1, 1);
    // Each transform is expected to pick a different blit: a mirror gives BlitImageMirrored, a
    // plain scale gives BlitImageStretched, a pure translation gives BlitImage and a rotation
    // gives BlitImageRotated.
    g.DrawImageWithTransform(src.get(), mirror, Rect(0, 0, 10, 10), 50, 50);
    ImageTransform scale;
    scale.Scale(2, 3);
    g.DrawImageWithTransform(src.get(), scale, Rect(0, 0, 10, 10), 50, 50);
    ImageTransform none;
    none.Translate(3, 4);
    g.DrawImageWithTransform(src.get(), none, Rect(0, 0, 10, 10), 50, 50);
    ImageTransform rot;
    rot.Rotate(1.0f);
    g.DrawImageWithTransform(src.get(), rot, Rect(0, 0, 10, 10), 50, 50);
    EXPECT_EQ(img.calls,
              (std::vector<std::string>{"BlitImageMirrored", "BlitImageStretched", "BlitImage", "BlitImageRotated"}));
    // The image is centred on (50, 50): 10x10 starts at 45,45; scaled 2x3 it is 20x30 at 50-10,
    // 50-15; translated by (3, 4) it starts at 48,49; rotated it starts at 45,45 about centre (5,
    // 5), half the source size.
    EXPECT_EQ(img.rects[0], Rect(45, 45, 10, 10));
    EXPECT_EQ(img.rects[1], Rect(40, 35, 20, 30));
    EXPECT_EQ(img.rects[2], Rect(48, 49, 10, 10));
    EXPECT_EQ(img.line, (std::vector<double>{45, 45, 5, 5}));
}

TEST(GraphicsTest, TiledBoxCoversDestination)
{
    // A 3x3 source whose every part has its own colour; the box must show each where it belongs.
    std::vector<uint32_t> px(9);
    for (uint32_t i = 0; i < 9; ++i)
        px[i] = 0xFF000000u | i;
    auto src = MakeImage(3, 3, px);
    auto dst = MakeImage(7, 5, 0xFF0000FFu);
    dst->ForceTransAlphaFlags(false, false);
    Graphics g(dst.get());
    // The 5x3 box at (1, 1) keeps the corners 0, 2, 6 and 8, repeats edge pixels 1, 3, 5 and 7
    // along its sides, and fills the middle with 4; with only 3 rows, the middle row appears once.
    g.DrawTiledBox(Rect(1, 1, 5, 3), src.get());
    std::vector<uint32_t> expect = {
        0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, //
        0xFF0000FF, 0xFF000000, 0xFF000001, 0xFF000001, 0xFF000001, 0xFF000002, 0xFF0000FF, //
        0xFF0000FF, 0xFF000003, 0xFF000004, 0xFF000004, 0xFF000004, 0xFF000005, 0xFF0000FF, //
        0xFF0000FF, 0xFF000006, 0xFF000007, 0xFF000007, 0xFF000007, 0xFF000008, 0xFF0000FF, //
        0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF,
    };
    EXPECT_EQ(Pixels(*dst), expect);
}

TEST(GraphicsTest, TaggedText)
{
    RecordingImage img(200, 200);
    FakeFont font;
    Graphics g(&img);
    g.SetFont(&font);
    g.SetColor(Color(1, 2, 3, 200));
    // A ^RRGGBB^ tag switches the colour and keeps the current alpha of 200; the return value 40
    // is the width of the four drawn characters, and "cd" starts at 5 + 20 = 25.
    EXPECT_EQ(g.DrawTaggedText("ab^FF0000^cd", 5, 7, 0, -1), 40);
    ASSERT_EQ(font.drawn.size(), 2u);
    EXPECT_EQ(font.drawn[0].text, "ab");
    EXPECT_EQ(font.drawn[0].color, Color(1, 2, 3, 200));
    EXPECT_EQ(font.drawn[1].text, "cd");
    EXPECT_EQ(font.drawn[1].x, 25);
    EXPECT_EQ(font.drawn[1].color, Color(255, 0, 0, 200));
    // The last colour set by a tag stays on the Graphics after the call.
    EXPECT_EQ(g.GetColor(), Color(255, 0, 0, 200));

    struct Case {
        const char* text;
        std::vector<std::string> pieces;
        bool tags;
    } cases[] = {
        {"a^^b", {"a^b"}, true},
        {"ab^12345", {"ab"}, true},
        {"x^oldclr^y^o12345^z", {"x", "y", "z"}, true},
        {"a^FF0000^b", {"a^FF0000^b"}, false},
    };
    for (const Case& c : cases) {
        font.drawn.clear();
        g.mWriteColoredString = c.tags;
        g.SetColor(Color(9, 8, 7));
        g.DrawTaggedText(c.text, 0, 0, 0, -1);
        EXPECT_EQ(font.Texts(), c.pieces) << c.text;
        if (std::string(c.text).find("oldclr") != std::string::npos) {
            EXPECT_EQ(font.drawn[1].color, Color(9, 8, 7));
            EXPECT_EQ(font.drawn[2].color, Color(0, 0, 0));
        }
    }
    g.mWriteColoredString = true;
    font.drawn.clear();
    // Centred: width 100, measured 40 ("abcd") → 30 to the right.
    g.DrawTaggedText("abcd", 0, 0, 100, 0);
    EXPECT_EQ(font.drawn[0].x, 30);
    font.drawn.clear();
    // Justification 1 right-aligns: 100 - 40 = 60; -1, used elsewhere, leaves text at x.
    g.DrawTaggedText("abcd", 0, 0, 100, 1);
    EXPECT_EQ(font.drawn[0].x, 60);
}

TEST(GraphicsTest, WrappedText)
{
    RecordingImage img(200, 200);
    FakeFont font;
    Graphics g(&img);
    g.SetFont(&font);
    int widest = -1;
    // At width 30 only three characters fit, so "abc def" breaks at the blank; baselines are 13
    // and 13 + 25 = 38, and the returned height is the last baseline plus 5.
    int h = g.DrawWrappedText(Rect(0, 0, 30, 100), "abc def", -1, -1, &widest);
    EXPECT_EQ(font.Texts(), (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(font.drawn[0].y, 13);
    EXPECT_EQ(font.drawn[1].y, 38);
    EXPECT_EQ(h, 13 + 25 + 5);
    EXPECT_EQ(widest, 40); // a broken line's width counts the blank that broke it

    font.drawn.clear();
    // Each newline starts a line, so the blank line draws an empty piece and "cd" lands two line
    // spacings down.
    g.DrawWrappedText(Rect(0, 0, 30, 100), "ab\n\ncd");
    EXPECT_EQ(font.Texts(), (std::vector<std::string>{"ab", "", "cd"}));
    EXPECT_EQ(font.drawn[2].y, 13 + 50);

    font.drawn.clear();
    // A word wider than the box is cut every three characters.
    g.DrawWrappedText(Rect(0, 0, 30, 100), "abcdefg");
    EXPECT_EQ(font.Texts(), (std::vector<std::string>{"abc", "def", "g"}));

    font.drawn.clear();
    // With a last argument of 5, output stops after "abc" and "d", and the height is that of the
    // two drawn lines.
    h = g.DrawWrappedText(Rect(0, 0, 30, 100), "abc def ghi", -1, -1, nullptr, 5);
    EXPECT_EQ(font.Texts(), (std::vector<std::string>{"abc", "d"}));
    EXPECT_EQ(h, 13 + 25 + 5);

    // Without a font, widths, wrapped heights and tagged widths all come out 0.
    Graphics noFont(&img);
    EXPECT_EQ(noFont.StringWidth("abc"), 0);
    EXPECT_EQ(noFont.DrawWrappedText(Rect(0, 0, 30, 100), "abc def"), 0);
    EXPECT_EQ(noFont.DrawTaggedText("ab^FF0000^cd", 0, 0, 0, -1), 0);

    // One line of "abc" measures 15 - 2 + 5 = 18; empty text measures one line spacing (25) less,
    // giving -7.
    EXPECT_EQ(g.MeasureWrappedTextHeight(100, "abc", 25, nullptr), 15 - 2 + 5);
    EXPECT_EQ(g.MeasureWrappedTextHeight(100, "", 25, nullptr), 15 - 2 + 5 - 25);
}
