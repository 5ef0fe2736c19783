#include "framework/gui/CCheckboxWidget.h"

#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

using zr::gui::CCheckboxWidget;
using zr::gui::CFont;
using zr::gui::CImage;

namespace {

constexpr uint32_t kUnchecked = 0xFF804020u;
constexpr uint32_t kChecked = 0xFF20A040u;

class CheckboxTest : public qvtest::WidgetTest {
protected:
    CheckboxTest()
    {
        qvtest::WritePicture(files.File("box.png"), 40, 20, [](int x, int) { return x < 20 ? kUnchecked : kChecked; });
        LoadResources("<Image id='BOX' path='box.png' nopal='1'/>");
    }

    // A 20 x 20 box at (100, 50) with a 60 x 10 caption, in the test window.
    std::shared_ptr<CCheckboxWidget> Add()
    {
        auto box = std::make_shared<CCheckboxWidget>(CImage("BOX"), CFont("FONT"), "ten chars!", "box", 0);
        box->MoveTo(100, 50);
        window->AddWidget(box);
        return box;
    }
};

} // namespace

TEST_F(CheckboxTest, PicturesAndToggling)
{
    auto box = Add();
    EXPECT_EQ(box->GetRect(), Kivo::FRect(100, 50, 20, 20));
    qvtest::Canvas canvas(200, 100);
    canvas.Draw(*window);
    EXPECT_EQ(canvas.At(105, 55), kUnchecked & 0xFFFFFF);

    Click(105, 55);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(window->Take(), "checked:box");
    canvas.Draw(*window);
    EXPECT_EQ(canvas.At(105, 55), kChecked & 0xFFFFFF);

    // A right click does nothing; a click on the caption toggles as the box does.
    input().InputMouseDown(105, 55, -1);
    input().InputMouseUp(105, 55, -1);
    EXPECT_TRUE(box->IsChecked());
    Click(130, 58);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(window->Take(), "checked:box");

    // A script's Check reports nothing.
    box->Check(true);
    EXPECT_EQ(window->Take(), "");
    canvas.Draw(*window);
    EXPECT_EQ(canvas.At(105, 55), kChecked & 0xFFFFFF);

    // Hovering the box or its caption asks for the hand cursor.
    input().InputMouseMove(140, 55);
    EXPECT_EQ(zr::gui::CCursorManager::Instance().GetRequestedCursor(), 1);
    EXPECT_TRUE(box->GetCaption()->IsHovered());
}

TEST_F(CheckboxTest, CaptionPlacement)
{
    auto box = Add();
    const auto& caption = box->GetCaption();
    EXPECT_EQ(caption->GetParent(), window.get());
    EXPECT_EQ(caption->GetRect().mWidth, 60);
    EXPECT_EQ(caption->GetRect().mHeight, 10);
    struct Case {
        int pos;
        float x, y;
        int justification;
    } cases[] = {
        {CCheckboxWidget::pos_right, 125, 55, -1},
        {CCheckboxWidget::pos_left, 35, 55, 1},
        {CCheckboxWidget::pos_top, 80, 35, 0},
        {CCheckboxWidget::pos_bottom, 80, 75, 0},
    };
    for (const Case& c : cases) {
        box->SetLabelPos(c.pos);
        EXPECT_EQ(caption->GetRect().mX, c.x) << c.pos;
        EXPECT_EQ(caption->GetRect().mY, c.y) << c.pos;
        EXPECT_EQ(caption->GetJustification(), c.justification) << c.pos;
    }
    // Moving the box takes the caption along; resizing does not.
    box->SetLabelPos(CCheckboxWidget::pos_right);
    box->MoveTo(200, 50);
    EXPECT_EQ(caption->GetRect().mX, 225);
    box->Resize(40, 40);
    EXPECT_EQ(caption->GetRect().mX, 225);
    box->SetLabelDistance(0);
    EXPECT_EQ(caption->GetRect().mX, 240);
}

TEST_F(CheckboxTest, CaptionFollowsTheBox)
{
    auto box = Add();
    auto caption = box->GetCaption();
    box->Hide(true);
    EXPECT_FALSE(caption->IsVisible());
    box->Hide(false);
    box->Disable(true);
    EXPECT_FALSE(caption->IsEnabled());
    Click(130, 58);
    EXPECT_FALSE(box->IsChecked());
    box->Disable(false);

    // Removed with the box; a caption left without its box toggles nothing.
    window->RemoveWidget(box.get());
    EXPECT_EQ(caption->GetParent(), nullptr);
    Tick();
    EXPECT_EQ(window->GetChildren().size(), 0u);
    window->AddWidget(caption);
    box.reset();
    Click(130, 58);
    EXPECT_EQ(window->Take(), "");
}

TEST_F(CheckboxTest, Template)
{
    files.Write("t.xml",
                "<t><c image='BOX' label_font='FONT' label_text='ten chars!' label_color='x' "
                "label_distance='8' label_pos='LEFT' x='100' y='50' id='c' layer='4'/>"
                "<d image='BOX' label_pos='top' label_color='1 2 3 4'/></t>");
    zr::gui::CLoader loader;
    loader.LoadFile(files.File("t.xml"));
    auto c = std::make_shared<CCheckboxWidget>(loader.GetTemplate("c"));
    window->AddWidget(c);
    // The comparison of words is exact: "LEFT" is not left.
    EXPECT_EQ(c->GetCaption()->GetRect(), Kivo::FRect(128, 55, 60, 10));
    EXPECT_EQ(c->GetCaption()->GetLayer(), 4u);
    EXPECT_EQ(c->GetCaption()->GetColor(), Kivo::Color(255, 255, 255, 255));
    auto d = std::make_shared<CCheckboxWidget>(loader.GetTemplate("d"));
    EXPECT_EQ(d->GetCaption()->GetColor(), Kivo::Color(2, 3, 4, 1));
    // Without a font the caption has no size; it sits 5 above the box, centred.
    EXPECT_EQ(d->GetCaption()->GetRect(), Kivo::FRect(10, -5, 0, 0));
}
