#include "framework/gui/CButtonWidget.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using zr::gui::CButtonWidget;
using zr::gui::CCursorManager;

namespace {

// Quarter i of the button strip is filled with this colour.
uint32_t QuarterColor(int i)
{
    static const uint32_t colors[] = {0xFF203040u, 0xFF305070u, 0xFF406090u, 0xFF505050u};
    return colors[i];
}

class ButtonTest : public qvtest::WidgetTest {
protected:
    ButtonTest()
    {
        qvtest::WritePicture(files.File("btn.png"), 400, 50, [](int x, int) { return QuarterColor(x / 100); });
        for (int i = 0; i < 4; ++i)
            qvtest::WritePicture(files.File("b" + std::to_string(i) + ".png"), 30, 20,
                                 [i](int, int) { return QuarterColor(i); });
        LoadResources("<Image id='BTN' path='btn.png' nopal='1'/><Image id='B0' path='b0.png' nopal='1'/>"
                      "<Image id='B1' path='b1.png' nopal='1'/><Image id='B2' path='b2.png' nopal='1'/>"
                      "<Image id='B3' path='b3.png' nopal='1'/>");
        files.Write("t.xml",
                    "<t><ok image='BTN' label_font='FONT' label_text='OK' x='100' y='100' id='ok'"
                    " label_color='x' label_color_disabled='x80102030'/>"
                    "<four image=' B0  B1 B2 B3 ' id='four'/>"
                    "<three image='B0 B1 B2' id='three'/>"
                    "<white image='BTN' label_font='FONT' label_text='W' label_color='255 10'"
                    " state='disabled' insets='4 5 6 7'/></t>");
        loader.LoadFile(files.File("t.xml"));
    }

    // The state whose picture is the one shown; -1 when none or several are.
    static int Shown(const CButtonWidget& b)
    {
        int shown = -1;
        for (int i = 0; i < CButtonWidget::state_count; ++i)
            if (b.GetStateImage(i)->IsVisible())
                shown = shown == -1 ? i : -2;
        return shown < 0 ? -1 : shown;
    }

    std::shared_ptr<CButtonWidget> Add(const char* name) { return AddFromTemplate<CButtonWidget>(loader, name); }

    zr::gui::CLoader loader;
};

} // namespace

TEST_F(ButtonTest, PicturesFromOneStripOrFourIds)
{
    auto ok = Add("ok");
    EXPECT_EQ(ok->GetRect(), Kivo::FRect(100, 100, 100, 50));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ok->GetStateImage(i)->GetImage().GetSourceRect(), Kivo::Rect(i * 100, 0, 100, 50));
        EXPECT_EQ(ok->GetStateImage(i)->GetRect(), Kivo::FRect(0, 0, 100, 50));
    }
    EXPECT_EQ(Shown(*ok), 0);
    qvtest::Canvas canvas(300, 200);
    canvas.Draw(*ok);
    EXPECT_EQ(canvas.At(101, 101), QuarterColor(0) & 0xFFFFFF);
    ok->SetState(CButtonWidget::pressed);
    canvas.Draw(*ok);
    EXPECT_EQ(canvas.At(101, 101), QuarterColor(2) & 0xFFFFFF);
    // The caption is centred on the button: "OK" is 12 pixels wide, one line of 10 high.
    EXPECT_EQ(ok->GetLabel()->GetRect(), Kivo::FRect(0, 0, 100, 50));

    auto four = Add("four");
    EXPECT_EQ(four->GetRect(), Kivo::FRect(0, 0, 30, 20));
    EXPECT_EQ(four->GetStateImage(3)->GetImage().GetImageId(), "B3");
    EXPECT_TRUE(four->IsEnabled());
    // Three ids are one unknown id: the button is broken, so disabled and hidden.
    auto three = Add("three");
    EXPECT_FALSE(three->IsEnabled());
    EXPECT_FALSE(three->IsVisible());
}

TEST_F(ButtonTest, PressReleaseHoverAndDrag)
{
    auto ok = Add("ok");
    // Onto the button: "over" once, the hand cursor, the over picture.
    input().InputMouseMove(150, 120);
    EXPECT_EQ(window->Take(), "over:ok");
    EXPECT_EQ(CCursorManager::Instance().GetRequestedCursor(), 1);
    input().InputMouseMove(160, 125);
    EXPECT_EQ(window->Take(), "");
    EXPECT_EQ(Shown(*ok), CButtonWidget::over);

    // Press and release inside: "down", then "pressed" without another "over".
    input().InputMouseDown(160, 125, 1);
    EXPECT_EQ(ok->GetState(), CButtonWidget::pressed);
    input().InputMouseUp(160, 125, 1);
    EXPECT_EQ(window->Take(), "down:ok pressed:ok");
    EXPECT_EQ(ok->GetState(), CButtonWidget::over);

    // Dragged out the over picture shows, back in the pressed one; the state stays pressed.
    input().InputMouseDown(160, 125, 1);
    input().InputMouseDrag(20, 20);
    EXPECT_EQ(Shown(*ok), CButtonWidget::over);
    EXPECT_EQ(ok->GetState(), CButtonWidget::pressed);
    input().InputMouseDrag(150, 120);
    EXPECT_EQ(Shown(*ok), CButtonWidget::pressed);
    // Released outside: nothing is reported and the normal picture shows.
    input().InputMouseDrag(20, 20);
    input().InputMouseUp(20, 20, 1);
    EXPECT_EQ(window->Take(), "down:ok");
    EXPECT_EQ(ok->GetState(), CButtonWidget::normal);
    EXPECT_EQ(Shown(*ok), CButtonWidget::normal);

    // A press on the button is still offered to the widgets under it.
    auto top = std::make_shared<CButtonWidget>(loader.GetTemplate("ok"));
    top->SetId("top");
    window->AddWidget(top);
    input().InputMouseMove(150, 120);
    EXPECT_EQ(window->Take(), "over:top over:ok");
    input().InputMouseDown(150, 120, 1);
    EXPECT_EQ(window->Take(), "down:top down:ok");
}

TEST_F(ButtonTest, DisabledState)
{
    auto ok = Add("ok");
    ok->DisableButton(true);
    EXPECT_EQ(Shown(*ok), CButtonWidget::disabled);
    EXPECT_TRUE(ok->IsEnabled());
    input().InputMouseMove(150, 120);
    Click(150, 120);
    EXPECT_EQ(window->Take(), "disabled:ok");
    EXPECT_EQ(ok->GetState(), CButtonWidget::disabled);
    EXPECT_EQ(CCursorManager::Instance().GetRequestedCursor(), 0);
    ok->DisableButton(false);
    EXPECT_EQ(Shown(*ok), CButtonWidget::normal);
}

TEST_F(ButtonTest, CaptionColoursAndInsets)
{
    auto ok = Add("ok");
    // "label_color" with too short an x form leaves white; the disabled colour is its own.
    EXPECT_EQ(ok->GetLabel()->GetColor(), Kivo::Color(255, 255, 255, 255));
    ok->DisableButton(true);
    EXPECT_EQ(ok->GetLabel()->GetColor(), Kivo::Color(0x10, 0x20, 0x30, 0x80));

    auto white = Add("white");
    EXPECT_EQ(white->GetState(), CButtonWidget::disabled);
    // Two numbers set alpha and red; the disabled caption takes the same colour.
    EXPECT_EQ(white->GetLabel()->GetColor(), Kivo::Color(10, 255, 255, 255));
    white->DisableButton(false);
    EXPECT_EQ(white->GetLabel()->GetColor(), Kivo::Color(10, 255, 255, 255));
    // Insets 4 5 6 7 are left, top, right, bottom.
    EXPECT_EQ(white->GetLabel()->GetRect(), Kivo::FRect(4, 5, 100 - 4 - 6, 50 - 5 - 7));
}

TEST_F(ButtonTest, TextGrowsTheButton)
{
    const std::string wide(20, 'w'); // 120 pixels
    struct Case {
        int mode;
        Kivo::FRect rect;
    } cases[] = {
        {CButtonWidget::kExpandCenter, Kivo::FRect(190, 10, 120, 50)},
        {CButtonWidget::kExpandRight, Kivo::FRect(200, 10, 120, 50)},
        {CButtonWidget::kExpandLeft, Kivo::FRect(180, 10, 120, 50)},
        {CButtonWidget::kNoFit, Kivo::FRect(200, 10, 100, 50)},
    };
    for (const Case& c : cases) {
        auto b = std::make_shared<CButtonWidget>(zr::gui::CImage("BTN"), zr::gui::CFont("FONT"), "x", "b", 0);
        b->MoveTo(200, 10);
        b->SetText(wide, c.mode);
        EXPECT_EQ(b->GetRect(), c.rect) << c.mode;
        EXPECT_EQ(b->GetLabel()->GetText(), wide);
        b->SetText(wide, c.mode); // the same text again changes nothing
        EXPECT_EQ(b->GetRect(), c.rect) << c.mode;
    }
}
