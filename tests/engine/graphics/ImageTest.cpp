/*
 * Checks CelAnimation's frame tables and timing, and Image's cel-grid arithmetic, copying and
 * default outline and span drawing. Built fills in type, frame delay and per-frame delays before
 * calling Build with the cel count and the begin and end delays. FillRecorder overrides only
 * FillRect, so the base DrawRect and FillSpans show as the fills they produce.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/Image.h"

using namespace Kivo;

namespace {
CelAnimation Built(int type, int cels, int delay, std::vector<int32_t> perFrame = {}, int begin = 0, int end = 0)
{
    CelAnimation a;
    a.mType = type;
    a.mFrameDelay = delay;
    a.mPerFrameDelay = perFrame;
    a.Build(cels, begin, end);
    return a;
}
} // namespace

TEST(CelAnimationTest, PingPongOnceAndPerFrameTiming)
{
    // Four cels in ping-pong visit 0..3 and then 2 and 1: six frames of 100 ms, 600 in all; time
    // 650 wraps to 50, which is cel 0, and 350 falls in frame 3.
    CelAnimation p = Built(CelAnimation::PingPong, 4, 100);
    EXPECT_EQ(p.mNumFrames, 6);
    EXPECT_EQ(p.mFrameMap, (std::vector<int32_t>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(p.mTotalTime, 600);
    EXPECT_EQ(p.GetCelAt(650), 0);
    EXPECT_EQ(p.GetCelAt(350), 3);

    // Once: three frames of 50 ms; from 150 on it holds the last cel, and 60 falls in frame 1.
    CelAnimation o = Built(CelAnimation::Once, 3, 50);
    EXPECT_EQ(o.GetCelAt(149), 2);
    EXPECT_EQ(o.GetCelAt(150), 2);
    EXPECT_EQ(o.GetCelAt(100000), 2);
    EXPECT_EQ(o.GetCelAt(60), 1);

    // A zero per-frame delay is replaced by the frame delay of 20, giving 20 + 30 + 10 = 60; time
    // 25 is in frame 1 (20..50) and 50 in frame 2.
    CelAnimation f = Built(CelAnimation::Loop, 3, 20, {0, 30, 10});
    EXPECT_EQ(f.mPerFrameDelay, (std::vector<int32_t>{20, 30, 10}));
    EXPECT_EQ(f.mTotalTime, 60);
    EXPECT_EQ(f.GetCelAt(25), 1);
    EXPECT_EQ(f.GetCelAt(50), 2);

    // A begin delay of 500 takes the first frame's place: 500 + 20 + 20 = 540.
    CelAnimation b = Built(CelAnimation::Loop, 3, 20, {}, 500);
    EXPECT_EQ(b.mPerFrameDelay, (std::vector<int32_t>{500, 20, 20}));
    EXPECT_EQ(b.mTotalTime, 540);
}

TEST(CelAnimationTest, UnbuiltAnimationShowsFirstCel)
{
    CelAnimation a; // total time 0: must not divide by zero
    a.mType = CelAnimation::Loop;
    EXPECT_EQ(a.GetCelAt(0), 0);
    EXPECT_EQ(a.GetCelAt(1234), 0);
    a.mType = CelAnimation::Once;
    EXPECT_EQ(a.GetCelAt(5), 0);
}

TEST(ImageTest, CelGridAndCopy)
{
    Image img;
    img.mWidth = 100;
    img.mHeight = 60;
    img.mNumCols = 3;
    img.mNumRows = 2;
    // 100 / 3 truncates to 33; cel 4 is column 1 of row 1, so it starts at (33, 30) with height 60
    // / 2 = 30.
    EXPECT_EQ(img.GetCelWidth(), 33);
    EXPECT_EQ(img.GetCelRect(4), Rect(33, 30, 33, 30));
    // Without animation info the first cel is shown.
    EXPECT_EQ(img.GetAnimationCel(500), 0);
    img.mAnimInfo = std::make_unique<CelAnimation>(Built(CelAnimation::Loop, 3, 10));
    // The copy gets its own animation object; 15 ms with 10 ms frames is cel 1.
    Image copy(img);
    ASSERT_TRUE(copy.mAnimInfo);
    EXPECT_NE(copy.mAnimInfo.get(), img.mAnimInfo.get());
    EXPECT_EQ(copy.GetAnimationCel(15), 1);
    Image other;
    // Columns and animation come across; 25 ms is cel 2.
    other.CopyCelLayoutFrom(img);
    EXPECT_EQ(other.mNumCols, 3);
    EXPECT_EQ(other.GetAnimationCel(25), 2);
}

namespace {
struct FillRecorder : Image {
    std::vector<Rect> fills;
    void FillRect(const Rect& r, const Color&, int) override { fills.push_back(r); }
};
} // namespace

TEST(ImageTest, BaseOutlineAndSpans)
{
    FillRecorder img;
    // A zero-size rectangle still gives four fills; the side edges come out with height -1.
    img.DrawRect(Rect(10, 10, 0, 0), Color::White, 0);
    EXPECT_EQ(img.fills,
              (std::vector<Rect>{Rect(10, 10, 1, 1), Rect(10, 10, 1, 1), Rect(10, 11, 1, -1), Rect(10, 11, 1, -1)}));
    img.fills.clear();
    img.DrawRect(Rect(1, 2, 3, 4), Color::White, 0);
    // For 3x4 at (1, 2) the top and bottom span width + 1 = 4, the bottom sits at y 2 + 4 = 6, and
    // the sides cover rows 3..5, the right one at x 1 + 3 = 4.
    EXPECT_EQ(img.fills, (std::vector<Rect>{Rect(1, 2, 4, 1), Rect(1, 6, 4, 1), Rect(1, 3, 1, 3), Rect(4, 3, 1, 3)}));
    img.fills.clear();
    // Each span is {y, x, width}; span {5, 1, 3} becomes the one-row fill Rect(1, 5, 3, 1).
    PixelSpan spans[2] = {{5, 1, 3}, {6, 2, 4}};
    img.FillSpans(spans, 2, Color::White, 0);
    EXPECT_EQ(img.fills, (std::vector<Rect>{Rect(1, 5, 3, 1), Rect(2, 6, 4, 1)}));
}
