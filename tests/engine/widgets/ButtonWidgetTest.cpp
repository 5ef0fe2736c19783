/*
 * Drives a ButtonWidget with id 7 through a WidgetManager whose input mapping is identity at
 * 800x600, and checks the listener's event log, the hover fade and the pixels Draw leaves in a
 * 40x20 MemoryImage. The fixture attaches the button at (10,10), 40x20, so (15,15) is inside, and
 * detaches it on teardown. Take returns the log joined and empties it, so each check sees only new
 * events.
 */
#include "WidgetTestSupport.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SysFont.h"
#include "engine/widgets/ButtonWidget.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kivo;
using qvtest::Join;
using qvtest::RecListener;

namespace {

class ButtonTest : public ::testing::Test {
protected:
    ButtonTest() : mgr(nullptr), button(7, &listener)
    {
        mgr.SetInputMapping(Rect(0, 0, 800, 600), Rect(0, 0, 800, 600));
        button.SetBounds(10, 10, 40, 20);
        mgr.AttachChild(&button);
    }
    ~ButtonTest() override { mgr.DetachChild(&button); }
    std::string Take()
    {
        std::string s = Join(listener.log);
        listener.log.clear();
        return s;
    }

    RecListener listener;
    WidgetManager mgr;
    ButtonWidget button;
};

// Reads one ARGB pixel from the image's row-major bits.
uint32_t Pixel(MemoryImage& img, int x, int y)
{
    return img.GetPixelBits()[y * img.GetWidth() + x];
}

} // namespace

TEST_F(ButtonTest, PressHoldReleaseCycle)
{
    mgr.InputMouseMove(15, 15);
    mgr.InputMouseDown(15, 15, 1);
    mgr.UpdateWidgets();
    mgr.InputMouseMove(100, 100); // off while held
    mgr.UpdateWidgets();
    mgr.InputMouseMove(16, 16); // back on
    mgr.UpdateWidgets();
    mgr.InputMouseUp(16, 16, 1);
    // Moving off a held button ends the hover but keeps it held; coming back starts the hover
    // again, and releasing over it clicks.
    EXPECT_EQ(Take(), "HoverBegin7 Pressed7 Held7 HoverEnd7 HoverBegin7 Held7 Clicked7");

    mgr.InputMouseDown(16, 16, 1);
    mgr.InputMouseMove(100, 100);
    mgr.InputMouseUp(100, 100, 1); // released outside: no click
    // No update runs here, so there is no Held, and the release outside gives no click.
    EXPECT_EQ(Take(), "Pressed7 HoverEnd7");
}

TEST_F(ButtonTest, NoClickWithoutFocusOrOnSyntheticRelease)
{
    mgr.InputMouseMove(15, 15);
    mgr.InputMouseDown(15, 15, 1);
    mgr.ReleaseHeldButtons(); // after a system window: focused, hovered, still no click
    mgr.InputMouseDown(15, 15, 1);
    mgr.OnAppFocusLost();
    mgr.InputMouseUp(15, 15, 1);
    mgr.OnAppFocusGained();
    mgr.InputMouseDown(15, 15, -2);
    mgr.InputMouseUp(15, 15, -1);
    // Only the last pair clicks. ReleaseHeldButtons ends the first press, and the second press is
    // released while the app lacks focus; the third pair counts despite its negative click counts.
    EXPECT_EQ(Take(), "HoverBegin7 Pressed7 Pressed7 Pressed7 Clicked7");
}

TEST_F(ButtonTest, HoverFadeRisesAndFalls)
{
    button.fadeInSpeed = 0.25;
    button.fadeOutSpeed = 0.125;
    mgr.InputMouseMove(15, 15);
    int updates = 0;
    while (button.overAlpha < 1.0 && updates < 20) {
        mgr.UpdateWidgets();
        ++updates;
    }
    // At 0.25 per update the fade reaches 1.0 in 4 updates; at 0.125 per update it takes 8 to fall
    // back to 0.
    EXPECT_EQ(updates, 4);
    mgr.InputMouseMove(200, 200);
    updates = 0;
    while (button.overAlpha > 0.0 && updates < 20) {
        mgr.UpdateWidgets();
        ++updates;
    }
    EXPECT_EQ(updates, 8);

    // Leaving before any update starts the fade-out from full.
    mgr.InputMouseMove(15, 15);
    mgr.InputMouseMove(200, 200);
    EXPECT_EQ(button.overAlpha, 1.0);
}

TEST_F(ButtonTest, PlainLookBevelsAndInvertedPressedLook)
{
    MemoryImage img;
    img.ResetToSize(40, 20);
    Graphics g(&img);
    button.noFrame = false;
    button.Draw(&g);
    EXPECT_EQ(Pixel(img, 0, 0), 0xFFFFFFFFu);   // light edge top-left
    EXPECT_EQ(Pixel(img, 39, 19), 0xFF000000u); // dark edge bottom-right
    EXPECT_EQ(Pixel(img, 38, 5), 0xFF848484u);  // middle edge
    EXPECT_EQ(Pixel(img, 10, 10), 0xFFD4D4D4u); // background

    button.inverted = true; // neither held nor hovered: pressed look
    button.Draw(&g);
    EXPECT_EQ(Pixel(img, 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(img, 39, 19), 0xFFFFFFFFu);
    // Inverted, the light and dark edges swap, and the middle edge moves from the right side (x
    // 38) to the left (x 1).
    EXPECT_EQ(Pixel(img, 1, 5), 0xFF848484u);
}

TEST_F(ButtonTest, FacesFromSheetAndMissingSheet)
{
    MemoryImage sheet;
    sheet.ResetToSize(20, 10);
    uint32_t* s = sheet.GetPixelBits();
    // The left half of the sheet is opaque with the low byte full, the right half with the second
    // byte full; normalRect covers the left half, overRect the right.
    for (int i = 0; i < 200; ++i)
        s[i] = (i % 20) < 10 ? 0xFF0000FFu : 0xFF00FF00u;
    sheet.MarkBitsChanged();
    button.downImage = &sheet; // image look, with faces cut from a missing sheet
    button.normalRect = Rect(0, 0, 10, 10);
    button.overRect = Rect(10, 0, 10, 10);
    MemoryImage img;
    img.ResetToSize(40, 20);
    Graphics g(&img);
    button.Draw(&g); // nothing to cut from: draws no face, does not crash
    EXPECT_EQ(Pixel(img, 2, 2), 0u);

    button.buttonImage = &sheet;
    button.Draw(&g);
    // Opaque blits come out at most one step darker.
    EXPECT_GE(Pixel(img, 2, 2) & 0xFF, 0xFEu);
    // Hovered, the over face is cut from the right half: second byte full, low byte zero.
    button.hovered = true;
    button.Draw(&g);
    EXPECT_GE((Pixel(img, 2, 2) >> 8) & 0xFF, 0xFEu);
    EXPECT_EQ(Pixel(img, 2, 2) & 0xFF, 0u);
    button.hovered = false;
}

TEST_F(ButtonTest, FontIsMadeOnFirstDrawAndSetFontTakesItsOwn)
{
    button.label = "OK";
    MemoryImage img;
    img.ResetToSize(40, 20);
    Graphics g(&img);
    // There is no font until Draw needs one for the label; the first Draw makes a SysFont.
    EXPECT_EQ(button.font, nullptr);
    button.Draw(&g);
    ASSERT_NE(button.font, nullptr);
    EXPECT_NE(dynamic_cast<SysFont*>(button.font), nullptr);
    int height = button.font->GetHeight();
    button.SetFont(button.font); // cloned before the old one goes
    ASSERT_NE(button.font, nullptr);
    EXPECT_EQ(button.font->GetHeight(), height);
    button.SetFont(nullptr);
    EXPECT_EQ(button.font, nullptr);
}
