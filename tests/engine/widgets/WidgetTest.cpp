/*
 * Checks single-Widget behaviour against a host-less WidgetManager with a one-to-one 800x600
 * mapping: SetBounds with unchanged values, the colour table, tab links, click-code decoding,
 * CountDigits and DrawNumberFromStrip.
 */
#include "WidgetTestSupport.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <climits>

using namespace Kivo;
using qvtest::Log;
using qvtest::RecWidget;

namespace {

class WidgetTest : public ::testing::Test {
protected:
    WidgetTest() : mgr(nullptr) { mgr.SetInputMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }
    Log log;
    WidgetManager mgr;
};

} // namespace

TEST_F(WidgetTest, SetBoundsWithSameValuesDoesNothing)
{
    RecWidget w(&log, "w", 10, 10, 20, 20);
    mgr.AttachChild(&w);
    mgr.InputMouseMove(15, 15);
    w.dirty = false;
    mgr.dirty = false;
    log.clear();
    // Unchanged bounds neither dirty the widget nor send events; moving it off the pointer drops
    // the hover.
    w.SetBounds(10, 10, 20, 20);
    EXPECT_FALSE(w.dirty);
    EXPECT_TRUE(log.empty());
    w.SetBounds(100, 100, 20, 20); // moves away from the mouse
    EXPECT_TRUE(w.dirty);
    EXPECT_EQ(mgr.hoverWidget, nullptr);
    mgr.DetachChild(&w);
}

TEST_F(WidgetTest, ColourTableGrowsWithBlackAndIgnoresNegativeIndexes)
{
    Widget w;
    // Setting index 5 grows the table to six entries, the new ones opaque black. A negative index
    // is ignored on set and returns the given default on get, and an index past the end reads
    // opaque black.
    w.SetColorAt(5, Color(1, 2, 3));
    ASSERT_EQ(w.colors.size(), 6u);
    EXPECT_EQ(w.colors[0], Color(0, 0, 0, 255));
    EXPECT_EQ(w.GetColorAt(5), Color(1, 2, 3));
    w.SetColorAt(-1, Color(9, 9, 9));
    EXPECT_EQ(w.colors.size(), 6u);
    EXPECT_EQ(w.GetColorAt(-1, Color(4, 4, 4)), Color(4, 4, 4));
    EXPECT_EQ(w.GetColorAt(6), Color(0, 0, 0, 255));
}

TEST_F(WidgetTest, TabMovesFocusAlongLinks)
{
    RecWidget a(&log, "a"), b(&log, "b");
    mgr.AttachChild(&a);
    mgr.AttachChild(&b);
    a.tabNext = &b;
    mgr.SetFocusedWidget(&a);
    mgr.InputKeyDown(16);
    mgr.InputKeyDown(9); // Shift+Tab with no tabPrev: stays
    EXPECT_EQ(mgr.focusWidget, &a);
    // Focus follows tabNext only once Shift (16) is up.
    mgr.InputKeyUp(16);
    mgr.InputKeyDown(9);
    EXPECT_EQ(mgr.focusWidget, &b);
    mgr.DetachChild(&a);
    mgr.DetachChild(&b);
}

TEST_F(WidgetTest, ClickCodesMapToButtonAndCount)
{
    struct Probe : Widget {
        using Widget::OnMouseDown;
        // The override hides the base's three-argument OnMouseDown, which the using declaration
        // brings back; got packs button * 10 + count.
        void OnMouseDown(int, int, int button, int count) override { got = button * 10 + count; }
        int got = -1;
    } p;
    // Codes 1 and 2 give button 0 with one and two clicks, -1 and -2 button 1, and 3 gives button
    // 2 with one click.
    const int cases[][2] = {{1, 1}, {2, 2}, {-1, 11}, {-2, 12}, {3, 21}};
    for (auto& c : cases) {
        p.OnMouseDown(0, 0, c[0]);
        EXPECT_EQ(p.got, c[1]) << c[0];
    }
}

TEST_F(WidgetTest, CountDigits)
{
    Widget w;
    // 0 counts as one digit, and so does -5.
    const int32_t cases[][2] = {{0, 1}, {9, 1}, {10, 2}, {-5, 1}, {999999999, 9}, {1000000000, 10}, {INT_MAX, 10}};
    for (auto& c : cases)
        EXPECT_EQ(w.CountDigits(c[0]), c[1]) << c[0];
}

TEST_F(WidgetTest, DrawNumberFromStripShowsOneCellPerDigit)
{
    MemoryImage strip;
    // Cell d has blue 20 * (d + 1): digit 7 reads 160, is drawn as 159 at worst, and (159 + 1) /
    // 20 - 1 gives 7 back.
    strip.ResetToSize(30, 2); // ten cells of 3 pixels; cell d is coloured d
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 30; ++x)
            strip.GetPixelBits()[y * 30 + x] = 0xFF000000u | uint32_t(x / 3 + 1) * 20;
    strip.MarkBitsChanged();
    MemoryImage img;
    img.ResetToSize(20, 2);
    Graphics g(&img);
    Widget w;
    w.DrawNumberFromStrip(&g, 0, 0, 0, &strip, 1);
    // Opaque blits come out at most one step darker: digit d shows as blue 20 * (d + 1), less 1.
    auto digitAt = [&](int i) { return int((img.GetPixelBits()[i] & 0xFF) + 1) / 20 - 1; };
    EXPECT_EQ(digitAt(0), 0);
    EXPECT_EQ(img.GetPixelBits()[3], 0u); // one cell only
    w.DrawNumberFromStrip(&g, 1907, 0, 0, &strip, 1);
    const int expect[] = {1, 9, 0, 7};
    // Digit i of 1907 is sampled at x = 4i + 1.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(digitAt(i * 4 + 1), expect[i]) << i;
}
