#include "framework/gui/CScrollWidget.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using zr::gui::CScrollWidget;

namespace {

class ScrollTest : public qvtest::WidgetTest {
protected:
    ScrollTest()
    {
        qvtest::WriteScrollParts(files);
        LoadResources(qvtest::kScrollImages);
        files.Write("t.xml",
                    "<t><s back='TRACK' thumb_image='THUMB' top_button='UP' bottom_button='DOWN' id='s'"
                    " x='300' y='100' max_value='10' value='8' page_size='5'/>"
                    "<one back='TRACK' thumb_image='THUMB' top_button='UP' bottom_button='DOWN' id='s'"
                    " x='300' y='100'/></t>");
        loader.LoadFile(files.File("t.xml"));
    }

    std::shared_ptr<CScrollWidget> Add(const char* name) { return AddFromTemplate<CScrollWidget>(loader, name); }
    float ThumbY(const CScrollWidget& s) { return s.GetThumb()->GetRect().mY; }

    zr::gui::CLoader loader;
};

} // namespace

TEST_F(ScrollTest, TemplateAndLayout)
{
    auto s = Add("s");
    // The value is clamped with the page size in force before the template's own.
    EXPECT_EQ(s->GetValue(), 8);
    EXPECT_EQ(s->GetPageSize(), 5);
    EXPECT_EQ(s->GetRect(), Kivo::FRect(300, 100, 16, 16 + 16 + 100));
    EXPECT_EQ(s->GetTrack()->GetRect(), Kivo::FRect(0, 16, 16, 100));
    EXPECT_EQ(s->GetBottomButton()->GetRect().mY, 116);
    // The thumb is as long as the page and starts where the value does.
    EXPECT_EQ(s->GetThumb()->GetRect(), Kivo::FRect(0, 16 + 80, 16, 50));
    EXPECT_FALSE(s->GetThumb()->HasHandCursor());
}

TEST_F(ScrollTest, ValueModel)
{
    auto s = Add("one"); // maximum 10, page 1
    struct Case {
        float set, stored;
    } cases[] = {{12, 9}, {-3, 0}, {4.5f, 4.5f}, {NAN, 0}, {INFINITY, 0}};
    for (const Case& c : cases) {
        s->SetValue(c.set);
        EXPECT_EQ(s->GetValue(), c.stored) << c.set;
        EXPECT_EQ(window->Take(), "value_changed:s") << c.set; // also when nothing changed
    }
    // A new maximum rescales the value; the thumb waits for the next change.
    s->SetValue(3);
    const float thumbY = ThumbY(*s);
    s->SetMaxValue(20);
    EXPECT_EQ(s->GetValue(), 6);
    EXPECT_EQ(ThumbY(*s), thumbY);
    EXPECT_EQ(window->Take(), "value_changed:s");
    // A page larger than the maximum is lowered: the thumb fills the track and drags nothing.
    s->SetPageSize(50);
    EXPECT_EQ(s->GetPageSize(), 20);
    EXPECT_EQ(s->GetThumb()->GetRect().mHeight, 100);

    // A maximum of 0: nothing to scroll, no division, every position a number.
    s->SetMaxValue(0);
    s->SetPageSize(1);
    s->SetValue(5);
    EXPECT_EQ(s->GetValue(), 0);
    EXPECT_EQ(s->GetThumb()->GetRect(), Kivo::FRect(0, 16, 16, 100));
    s->SetMaxValue(10);
    EXPECT_EQ(s->GetValue(), 0);
    input().InputMouseMove(305, 150);
    input().InputMouseWheel(-120);
    EXPECT_FALSE(std::isnan(ThumbY(*s)));
}

TEST_F(ScrollTest, ButtonsTrackDragAndWheel)
{
    auto s = Add("one");
    s->SetPageSize(2);
    s->SetValue(4);
    window->Take();
    // The end buttons step by one.
    Click(305, 105);
    EXPECT_EQ(s->GetValue(), 3);
    Click(305, 225);
    EXPECT_EQ(s->GetValue(), 4);
    EXPECT_EQ(window->Take(), "value_changed:s value_changed:s");

    // The track pages: below the thumb down, above it up; not on the thumb, not the middle button.
    const float thumbTop = 100 + ThumbY(*s);
    Click(305, int(thumbTop) + 30);
    EXPECT_EQ(s->GetValue(), 6);
    Click(305, 100 + 20);
    EXPECT_EQ(s->GetValue(), 4);
    Click(305, int(100 + ThumbY(*s)) + 2);
    EXPECT_EQ(s->GetValue(), 4);
    input().InputMouseDown(305, 200, 3);
    input().InputMouseUp(305, 200, 3);
    EXPECT_EQ(s->GetValue(), 4);

    // Dragging the thumb: 10 pixels of the 80 the thumb can travel are one unit of the 8.
    const int grab = int(100 + ThumbY(*s)) + 5;
    input().InputMouseMove(305, grab);
    input().InputMouseDown(305, grab, 1);
    input().InputMouseDrag(305, grab + 10);
    EXPECT_FLOAT_EQ(s->GetValue(), 5);
    input().InputMouseDrag(305, grab + 500);
    EXPECT_EQ(s->GetValue(), 8);
    input().InputMouseUp(305, grab + 500, 1);

    // The wheel scrolls while the mouse is over the bar, its edges included.
    input().InputMouseMove(300 + 16, 100 + 132);
    input().InputMouseWheel(120);
    EXPECT_EQ(s->GetValue(), 7);
    input().InputMouseMove(300 + 17, 150);
    input().InputMouseWheel(120);
    EXPECT_EQ(s->GetValue(), 7);
}
