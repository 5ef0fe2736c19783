#include "framework/gui/CSliderWidget.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using zr::gui::CSliderWidget;

namespace {

class SliderTest : public qvtest::WidgetTest {
protected:
    SliderTest()
    {
        qvtest::WritePicture(files.File("slide.png"), 200, 10, [](int, int) { return 0xFF304050u; });
        qvtest::WritePicture(files.File("knob.png"), 20, 30, [](int, int) { return 0xFFC0C0C0u; });
        LoadResources("<Image id='SLIDE' path='slide.png' nopal='1'/><Image id='KNOB' path='knob.png' nopal='1'/>");
        // The active area runs from 10 to 190; the thumb travels from 10 to 170.
        files.Write("t.xml",
                    "<t><s slider_image='SLIDE' thumb_image='KNOB' insets='10 0 10 0' x='100' y='100'"
                    " label_font='FONT' label_text='Volume' id='s' value='0.5' label_distance='4'/>"
                    "<plain slider_image='SLIDE' thumb_image='KNOB' label_font='FONT' label_text='x'/>"
                    "<wide slider_image='SLIDE' thumb_image='KNOB' insets='120 0 120 0' id='s'/>"
                    "<exact slider_image='SLIDE' thumb_image='KNOB' insets='100 0 100 0' id='s'/></t>");
        loader.LoadFile(files.File("t.xml"));
    }

    std::shared_ptr<CSliderWidget> Add(const char* name)
    {
        auto s = AddFromTemplate<CSliderWidget>(loader, name);
        window->Take();
        return s;
    }

    zr::gui::CLoader loader;
};

} // namespace

TEST_F(SliderTest, LayoutAndValue)
{
    auto s = Add("s");
    // The 10 high track is centred on the 30 high thumb.
    EXPECT_EQ(s->GetRect(), Kivo::FRect(100, 100, 200, 30));
    EXPECT_EQ(s->GetTrack()->GetRect(), Kivo::FRect(0, 10, 200, 10));
    EXPECT_EQ(s->GetThumb()->GetRect(), Kivo::FRect(10 + 80, 0, 20, 30));
    // The caption is centred, its bottom 4 above the slider.
    EXPECT_EQ(s->GetLabel()->GetRect(), Kivo::FRect(82, -14, 36, 10));
    EXPECT_EQ(s->GetLabel()->GetColor(), Kivo::Color(255, 255, 255, 255));
    struct Case {
        float set, stored;
    } cases[] = {{1.5f, 1}, {-0.2f, 0}, {0.25f, 0.25f}, {NAN, 0}};
    for (const Case& c : cases) {
        s->SetValue(c.set);
        EXPECT_EQ(s->GetValue(), c.stored) << c.set;
        EXPECT_EQ(window->Take(), "value_changed:s") << c.set;
    }
    EXPECT_EQ(s->GetThumb()->GetRect().mX, 10);

    auto plain = Add("plain");
    EXPECT_EQ(plain->GetValue(), 0);
    EXPECT_EQ(plain->GetLabel()->GetRect().mY, -10); // its bottom edge on the slider's top edge
}

TEST_F(SliderTest, TrackPresses)
{
    auto s = Add("s");
    // Inside the active area the value jumps to the pressed fraction (edges included).
    struct Case {
        int x, button;
        float value;
    } cases[] = {
        {100 + 10 + 45, 1, 0.25f}, {100 + 190, 1, 1},
        {100 + 10, 1, 0},          {100 + 5, 1, -1}, // in the inset margin: unchanged
        {100 + 100, -1, -1},                         // right button: unchanged
    };
    for (const Case& c : cases) {
        s->SetValue(0.5f);
        input().InputMouseDown(c.x, 115, c.button);
        input().InputMouseUp(c.x, 115, c.button);
        EXPECT_FLOAT_EQ(s->GetValue(), c.value < 0 ? 0.5f : c.value) << c.x;
    }
    // Insets wider than the track leave no active area; an area of width 0 sets 0.
    auto wide = Add("wide");
    wide->SetValue(0.5f);
    Click(50, 15);
    EXPECT_EQ(wide->GetValue(), 0.5f);
    window->RemoveWidget(wide.get());
    Tick();
    auto exact = Add("exact");
    exact->SetValue(1); // the thumb out of the way, left of x 100
    Click(100, 15);
    EXPECT_EQ(exact->GetValue(), 0);
}

TEST_F(SliderTest, ThumbDrag)
{
    auto s = Add("s");
    const int grabX = 100 + 90 + 5;
    input().InputMouseMove(grabX, 110);
    EXPECT_EQ(zr::gui::CCursorManager::Instance().GetRequestedCursor(), 2);
    input().InputMouseDown(grabX, 110, 1);
    EXPECT_TRUE(s->GetThumb()->IsDragging());
    EXPECT_EQ(s->GetValue(), 0.5f); // the thumb takes the press: the track under it does not
    input().InputMouseDrag(grabX + 40, 110);
    EXPECT_FLOAT_EQ(s->GetValue(), 0.75f);
    input().InputMouseDrag(grabX + 400, 110);
    EXPECT_EQ(s->GetValue(), 1);
    input().InputMouseDrag(grabX - 400, 110);
    EXPECT_EQ(s->GetValue(), 0);
    input().InputMouseUp(grabX - 400, 110, 1);
    EXPECT_FALSE(s->GetThumb()->IsDragging());

    // A thumb wider than the active area gives 1 on any drag.
    auto wide = Add("wide");
    window->RemoveWidget(s.get());
    Tick();
    input().InputMouseMove(125, 10);
    input().InputMouseDown(125, 10, 1);
    input().InputMouseDrag(126, 10);
    EXPECT_EQ(wide->GetValue(), 1);
}
