// The shop's article button: its state pictures, the mouse, Buy and DisableButton, and the
// grey and coloured front pictures.
#include "ProgressionTestSupport.h"

#include "game/progression/CShopButton.h"

#include "framework/gui/CWidgetComposition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kx;

namespace {

// Parent widget that records every action name the button reports through OnAction, each followed
// by ";", so a test can compare a whole sequence such as "over;down;" in one check.
class Listener : public zr::gui::CWidgetComposition {
public:
    void OnAction(const std::string& action, CBaseWidget*) override { actions += action + ";"; }
    // Hands back what has been recorded and empties it, so each expectation sees only the actions
    // since the previous take.
    std::string TakeActions()
    {
        std::string a = actions;
        actions.clear();
        return a;
    }
    std::string actions;
};

class ShopButtonTest : public qvtest::ProgressionTest {
protected:
    // The single STATES picture is split into the state pictures. The 200 ms fade drives the alpha
    // steps checked later. The front rectangle places the fronts at 2,2 with size 6 by 8.
    ShopButtonTest()
    {
        button = std::make_shared<CShopButton>(
            Template("<shop image='STATES' fade_time='200' front_image_rect='2 2 6 8'/>", "shop"));
        parent->AddWidget(button);
        button->SetFrontImage("RED");
    }
    // The state whose picture shows; -1 when none or more than one do.
    int Shown() const
    {
        // Starts at -1. The first visible state sets it to that index, and any further visible
        // state turns it to -2, which then stays. Visible states 1 and 3, for example, give 1 and
        // then -2, and the result is -1.
        int shown = -1;
        for (int i = 0; i < CShopButton::kStates; ++i)
            if (button->GetStateImage(i)->IsVisible())
                shown = shown == -1 ? i : -2;
        return shown < 0 ? -1 : shown;
    }
    int FrontAlpha(float ms)
    {
        // Runs whole 10 ms frames until less than half a millisecond is left, so 100 ms gives ten
        // frames. The alpha of front 1, the coloured front, is read after them.
        for (; ms > 0.5f; ms -= 10)
            button->UpdateFrame(10);
        return button->GetFrontImage(1)->GetImage().GetColor().mAlpha;
    }

    std::shared_ptr<Listener> parent = std::make_shared<Listener>();
    std::shared_ptr<CShopButton> button;
};

TEST_F(ShopButtonTest, StatePicturesFromOnePictureOrFive)
{
    EXPECT_FLOAT_EQ(10, button->GetRect().mWidth);
    EXPECT_FLOAT_EQ(12, button->GetRect().mHeight);
    // With one picture, state i takes the 10-wide slice starting at x = i*10, and the button takes
    // one slice's size, 10 by 12.
    for (int i = 0; i < CShopButton::kStates; ++i)
        EXPECT_EQ(Kivo::Rect(i * 10, 0, 10, 12), button->GetStateImage(i)->GetImage().GetSourceRect()) << i;
    EXPECT_EQ(0, Shown());
    EXPECT_EQ(Kivo::FRect(2, 2, 6, 8), button->GetFrontImage(0)->GetRect());

    // Five names give each state its own picture in order, so state 2 is GREEN.
    auto five = std::make_shared<CShopButton>(Template("<five image='RED BLUE GREEN RED BLUE'/>", "five"));
    EXPECT_EQ("GREEN", five->GetStateImage(2)->GetImage().GetImageId());
    EXPECT_FLOAT_EQ(20, five->GetRect().mWidth);
    // Without a front rectangle the fronts cover the button.
    EXPECT_EQ(Kivo::FRect(0, 0, 20, 20), five->GetFrontImage(1)->GetRect());
}

TEST_F(ShopButtonTest, HoverFadesTheColouredFrontInAndOut)
{
    button->MouseMove(5, 5);
    EXPECT_EQ("over;", parent->TakeActions());
    EXPECT_EQ(1, Shown());
    // Halfway through the 200 ms fade-in the alpha is 127. The next 150 ms reach 255 and stay
    // there.
    EXPECT_EQ(127, FrontAlpha(100));
    EXPECT_EQ(255, FrontAlpha(150));
    button->MouseMove(50, 5);
    EXPECT_EQ(0, Shown());
    EXPECT_EQ(127, FrontAlpha(100));
    EXPECT_EQ(0, FrontAlpha(100));
    // The grey front shows while the coloured one is out.
    auto canvas = DrawOn(*parent, 20, 20);
    // Point 4,4 lies inside the front rectangle (x 2–8, y 2–10), where the grey front is drawn.
    EXPECT_TRUE(Close(Pixel(*canvas, 4, 4), 0xFF555555u));
    button->MouseMove(5, 5);
    FrontAlpha(200);
    EXPECT_TRUE(Close(Pixel(*DrawOn(*parent, 20, 20), 4, 4), qvtest::kRed, 8)); // stretched: edges soften
}

TEST_F(ShopButtonTest, PressAndReleaseInsideReportsPressed)
{
    EXPECT_FALSE(button->MouseDown(5, 5, 0, 0));
    EXPECT_EQ("over;down;", parent->TakeActions());
    EXPECT_EQ(2, Shown());
    button->MouseUp(5, 5, 0);
    EXPECT_EQ("over;pressed;", parent->TakeActions());
    EXPECT_EQ(CShopButton::kOver, button->GetState());

    // Dragged out and released outside: no press.
    button->MouseDown(5, 5, 0, 0);
    parent->TakeActions();
    // Dragging outside shows the hover picture, but the button stays down until release.
    button->MouseDrag(50, 5);
    EXPECT_EQ(1, Shown());
    EXPECT_EQ(CShopButton::kDown, button->GetState());
    button->MouseDrag(5, 5);
    EXPECT_EQ(2, Shown());
    button->MouseDrag(50, 5);
    button->MouseUp(50, 5, 0);
    EXPECT_EQ("", parent->TakeActions());
    EXPECT_EQ(CShopButton::kNormal, button->GetState());
    EXPECT_EQ(0, Shown());
}

TEST_F(ShopButtonTest, BoughtAndDisabledButtonsIgnoreTheMouse)
{
    // A bought button shows picture 4 with the coloured front fully in. The three mouse calls
    // together report only "disabled;".
    button->Buy(true);
    EXPECT_EQ(4, Shown());
    EXPECT_EQ(255, FrontAlpha(10));
    button->MouseDown(5, 5, 0, 0);
    button->MouseUp(5, 5, 0);
    button->MouseMove(50, 5);
    EXPECT_EQ("disabled;", parent->TakeActions());
    EXPECT_EQ(CShopButton::kBought, button->GetState());
    button->Buy(false);
    EXPECT_EQ(0, Shown());

    button->DisableButton(true);
    button->MouseMove(5, 5);
    // A disabled button keeps the coloured front out even when hovered.
    EXPECT_EQ(0, FrontAlpha(100));
    EXPECT_EQ(3, Shown());
    button->DisableButton(false);
    EXPECT_EQ(CShopButton::kNormal, button->GetState());
}

TEST_F(ShopButtonTest, WithoutFadeTimeTheFrontSimplyShows)
{
    auto plain = std::make_shared<CShopButton>(Template("<plain image='STATES'/>", "plain"));
    parent->AddWidget(plain);
    // With no fade time, the alpha jumps straight to 255 or 0 within one 10 ms frame.
    plain->MouseMove(5, 5);
    plain->UpdateFrame(10);
    EXPECT_EQ(255, plain->GetFrontImage(1)->GetImage().GetColor().mAlpha);
    plain->MouseMove(50, 5);
    plain->UpdateFrame(10);
    EXPECT_EQ(0, plain->GetFrontImage(1)->GetImage().GetColor().mAlpha);
}

} // namespace
