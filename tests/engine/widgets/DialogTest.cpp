/*
 * Checks Dialog layout, preferred height, button label colours, dragging, and how its buttons join
 * a WidgetManager. The third constructor argument is the dialog id and the last is a button mode.
 * In these tests mode 0 gives no buttons, modes 1 and 2 give yes and no buttons (mode 2 labelled
 * OK and CANCEL), and mode 3 gives one button labelled with the footer text. RecDialogListener
 * logs presses as P and clicks as C, each with the dialog id and button id.
 */
#include "WidgetTestSupport.h"

#include "engine/graphics/MemoryImage.h"
#include "engine/widgets/Dialog.h"
#include "engine/widgets/DialogButton.h"
#include "engine/widgets/DialogListener.h"

#include <gtest/gtest.h>

using namespace Kivo;
using qvtest::FixedFont;

namespace {

class RecDialogListener : public DialogListener {
public:
    void OnDialogButtonPressed(int d, int b) override
    {
        log += "P" + std::to_string(d) + "/" + std::to_string(b) + " ";
    }
    void OnDialogButtonClicked(int d, int b) override
    {
        log += "C" + std::to_string(d) + "/" + std::to_string(b) + " ";
    }
    std::string log;
};

class DialogTest : public ::testing::Test {
protected:
    DialogTest() : mgr(nullptr) { mgr.SetInputMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600)); }

    // Fonts of fixed metrics: header height 20 (ascent 15, padding 2), body lines 10 high.
    void UseFixedFonts(Dialog& d)
    {
        FixedFont header(15, 20, 2), body(8, 10);
        d.SetHeaderFont(&header);
        d.SetLinesFont(&body);
    }

    WidgetManager mgr;
    RecDialogListener listener;
};

} // namespace

TEST_F(DialogTest, TwoButtonLayout)
{
    Dialog d(nullptr, nullptr, 1, false, "H", "", "", 2);
    d.SetBounds(100, 50, 400, 200);
    // With x 100 and width 400, 24-pixel margins leave 352. That splits into two 172-wide buttons
    // with an 8-pixel gap, so yes sits at 124 and no at 124+172+8 = 304. The buttons are 24 high
    // and sit 24 above the bottom.
    EXPECT_EQ(d.yesButton->width, 172);
    EXPECT_EQ(d.yesButton->x, 124);
    EXPECT_EQ(d.noButton->x, 304);
    EXPECT_EQ(d.yesButton->y, 50 + 200 - 24 - 24);
    EXPECT_EQ(d.yesButton->label, "OK");
    EXPECT_EQ(d.noButton->label, "CANCEL");

    Dialog one(nullptr, nullptr, 1, false, "", "", "Go", 3);
    one.SetBounds(0, 0, 400, 200);
    EXPECT_EQ(one.noButton, nullptr);
    EXPECT_EQ(one.yesButton->label, "Go");
    // One button takes the full 352 between the margins.
    EXPECT_EQ(one.yesButton->width, 352);
}

TEST_F(DialogTest, PreferredHeight)
{
    Dialog headerOnly(nullptr, nullptr, 1, false, "Header", "", "", 0);
    UseFixedFonts(headerOnly);
    // Header only: 48, plus the header height 20 less its 2 padding, giving 66.
    EXPECT_EQ(headerOnly.GetPreferredHeight(400), 48 + 20 - 2);

    // Header, footer and buttons: 48 + 18, + 8 + footer line 20, + 8 + 24 + 8.
    Dialog full(nullptr, nullptr, 1, false, "Header", "", "Footer", 1);
    UseFixedFonts(full);
    EXPECT_EQ(full.GetPreferredHeight(400), 48 + 18 + 8 + 20 + 8 + 24 + 8);

    // In mode 3 the footer is the button's label and takes no line.
    Dialog mode3(nullptr, nullptr, 1, false, "Header", "", "Footer", 3);
    UseFixedFonts(mode3);
    EXPECT_EQ(mode3.GetPreferredHeight(400), 48 + 18 + 8 + 24 + 8);
}

TEST_F(DialogTest, ButtonLabelColoursFollowComponentImage)
{
    Dialog plain(nullptr, nullptr, 1, false, "", "", "", 1);
    EXPECT_EQ(plain.yesButton->GetColorAt(0), Color(0, 0, 0));
    MemoryImage buttonImage;
    buttonImage.ResetToSize(30, 30);
    Dialog boxed(nullptr, &buttonImage, 2, false, "", "", "", 1);
    // With a component image the labels turn white, and the button height becomes the image's 30.
    EXPECT_EQ(boxed.yesButton->GetColorAt(0), Color(255, 255, 255));
    EXPECT_EQ(boxed.noButton->GetColorAt(1), Color(255, 255, 255));
    EXPECT_EQ(boxed.buttonHeight, 30);

    // Modes without a second button (or any) take colours without touching a missing button.
    Dialog none(nullptr, nullptr, 3, false, "", "", "", 0);
    none.SetColorAt(3, Color(1, 2, 3));
    Dialog single(nullptr, nullptr, 4, false, "", "", "x", 3);
    single.SetColorAt(4, Color(1, 2, 3));
    // Dialog colour index 4 becomes the yes button's colour index 1.
    EXPECT_EQ(single.yesButton->GetColorAt(1), Color(1, 2, 3));
}

TEST_F(DialogTest, DragStopsEightPixelsPastTheEdges)
{
    Dialog d(nullptr, nullptr, 1, false, "", "", "", 0);
    d.SetBounds(250, 100, 300, 200);
    mgr.AttachChild(&d);
    mgr.InputMouseMove(260, 110);
    mgr.InputMouseDown(260, 110, 1);
    EXPECT_TRUE(d.dragging);
    mgr.InputMouseMove(-500, 110);
    // The left edge stops at -8 and the right edge at 800 + 8 = 808.
    EXPECT_EQ(d.x, -8);
    mgr.InputMouseMove(2000, 110);
    EXPECT_EQ(d.x + d.width, 808);
    mgr.InputMouseUp(2000, 110, 1);
    EXPECT_FALSE(d.dragging);

    mgr.InputMouseMove(d.x + 20, 110);
    mgr.InputMouseDown(d.x + 20, 110, 2); // a double click starts no drag
    EXPECT_FALSE(d.dragging);
    mgr.InputMouseUp(d.x + 20, 110, 1);
    mgr.DetachChild(&d);
}

TEST_F(DialogTest, ButtonsLiveBesideTheDialogAndReportWithItsId)
{
    Dialog d(nullptr, nullptr, 9, false, "", "", "", 1);
    d.dialogListener = &listener;
    d.SetBounds(100, 100, 400, 200);
    mgr.AttachChild(&d);
    // The dialog is attached first, and its two buttons become separate children of the manager.
    ASSERT_EQ(mgr.children.size(), 3u);
    EXPECT_EQ(mgr.children.front(), &d);
    Widget other;
    mgr.AttachChild(&other);
    mgr.MoveChildToFront(&d); // the buttons follow it
    EXPECT_EQ(*std::next(mgr.children.begin()), &d);
    EXPECT_EQ(mgr.children.front(), &other);

    int bx = d.noButton->x + 5, by = d.noButton->y + 5;
    mgr.InputMouseMove(bx, by);
    mgr.InputMouseDown(bx, by, 1);
    mgr.InputMouseUp(bx, by, 1);
    // The no button reports as id 1001 under dialog id 9, and its click also sets result.
    EXPECT_EQ(listener.log, "P9/1001 C9/1001 ");
    EXPECT_EQ(d.result, 1001);
    d.OnButtonClicked(5); // not a dialog button
    EXPECT_EQ(d.result, 1001);

    mgr.DetachChild(&d);
    // Detaching the dialog removes its buttons too, leaving only other.
    EXPECT_EQ(mgr.children.size(), 1u);
    mgr.DetachChild(&other);
}
