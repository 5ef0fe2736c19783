// The satisfaction gauge: fades, smoothing, the slider glow, the red flash and the filled bar.
#include "ProgressionTestSupport.h"

#include "game/progression/CSatisfactionView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

using namespace kx;

namespace {

// The gauge is built straight from the template, not through a board, so its slider runs from left
// 10 to right 110.
class SatisfactionViewTest : public qvtest::ProgressionTest {
protected:
    SatisfactionViewTest()
    {
        view = std::make_shared<CSatisfactionView>(
            Template("<gauge left='10' right='110' back_image='BAR' slider_image='SLIDER' glow_image='GLOW' "
                     "blue_image='BAR' red_image='BAR' stripex='0' stripey='0'/>",
                     "gauge"));
    }
    // Shown and settled at value.
    void ShowAt(float value)
    {
        // A 100 ms fade then 200 ms of updates end the fade; setting the value again at once makes
        // the display exactly value, whatever moved during the fade.
        view->ShowSatisfaction(100, value);
        view->SetSatisfaction(value, true);
        Run(*view, 200);
        view->SetSatisfaction(value, true);
        ASSERT_EQ(CSatisfactionView::kShown, view->GetState());
    }
    float SliderX() const { return view->GetSlider()->GetRect().mX; }
    // Lowest and highest alpha of the widget over one second of updates.
    std::pair<int, int> AlphaRange(zr::gui::CImageWidget* w)
    {
        int low = 255, high = 0;
        for (int i = 0; i < 100; ++i) {
            view->Update(10);
            const int a = w->GetImage().GetColor().mAlpha;
            low = std::min(low, a);
            high = std::max(high, a);
        }
        return {low, high};
    }

    std::shared_ptr<CSatisfactionView> view;
};

TEST_F(SatisfactionViewTest, ShowFadesTheValueInThenFollowsItSmoothly)
{
    // The fade is linear in time: after 10 ms of 1000 the display is 60 * 10 / 1000 = 0.6, and
    // after 500 ms it is 30.
    view->ShowSatisfaction(1000, 60);
    view->Update(10);
    EXPECT_NEAR(0.6f, view->GetDisplayed(), 0.01);
    EXPECT_NEAR(0.6f, SliderX(), 0.01); // left - slider width at 0
    Run(*view, 490);
    EXPECT_NEAR(30, view->GetDisplayed(), 0.01);
    EXPECT_NEAR(30, SliderX(), 0.01);
    Run(*view, 510);
    EXPECT_EQ(CSatisfactionView::kShown, view->GetState());
    const float reached = view->GetDisplayed();
    EXPECT_NEAR(60, reached, 1);

    // The smooth change runs at satchangespeed 20 per second, so one second lowers the display by
    // 20.
    view->SetSatisfaction(30, false);
    Run(*view, 1000);
    EXPECT_NEAR(reached - 20, view->GetDisplayed(), 0.01); // 20 per second

    view->HideSatisfaction(500);
    Run(*view, 250);
    EXPECT_NEAR((reached - 20) / 2, view->GetDisplayed(), 0.1);
    Run(*view, 260);
    EXPECT_EQ(CSatisfactionView::kHidden, view->GetState());
}

TEST_F(SatisfactionViewTest, InstantValueIsShownUnclampedWhileTheTargetIsClamped)
{
    ShowAt(50);
    // The instant value is shown as 150, past the right end, while the target is clamped to 100;
    // at 20 per second it gets to 130 after one second and 100 after three.
    view->SetSatisfaction(150, true);
    EXPECT_FLOAT_EQ(150, view->GetDisplayed());
    EXPECT_FLOAT_EQ(150, SliderX()); // beyond the right position
    EXPECT_FLOAT_EQ(100, view->GetTarget());
    Run(*view, 1000);
    EXPECT_NEAR(130, view->GetDisplayed(), 0.01);
    Run(*view, 2000);
    EXPECT_FLOAT_EQ(100, view->GetDisplayed());
}

TEST_F(SatisfactionViewTest, GlowPulsesOnlyFromTheGlowValue)
{
    // 79 is under glowsatisfaction 80, so no glow; at 80 the alpha pulses between 0 and 80, at 100
    // between 175 and 255.
    const struct {
        float value;
        int low, high;
    } cases[] = {{79, 0, 0}, {80, 0, 80}, {100, 175, 255}};
    for (const auto& c : cases) {
        ShowAt(c.value);
        const auto [low, high] = AlphaRange(view->GetGlow());
        EXPECT_NEAR(c.low, low, 2) << c.value;
        EXPECT_NEAR(c.high, high, 2) << c.value;
    }
    // Centred on the slider.
    const Kivo::FRect& s = view->GetSlider()->GetRect();
    const Kivo::FRect& g = view->GetGlow()->GetRect();
    // The 10 x 16 slider and the 20 x 20 glow share their centres.
    EXPECT_FLOAT_EQ(s.mX + 5, g.mX + 10);
    EXPECT_FLOAT_EQ(s.mY + 8, g.mY + 10);
}

// Under flashsatisfaction 20 the red bar flashes over nearly the full range; at 21 it stays off,
// and during a 2 s fade to 10 it stays off for the second measured.
TEST_F(SatisfactionViewTest, RedFlashesWhenLowButNotDuringFades)
{
    ShowAt(10);
    auto [low, high] = AlphaRange(view->GetRed());
    EXPECT_LT(low, 10);
    EXPECT_GT(high, 245);
    ShowAt(21);
    std::tie(low, high) = AlphaRange(view->GetRed());
    EXPECT_EQ(0, high);

    view->ShowSatisfaction(2000, 10);
    std::tie(low, high) = AlphaRange(view->GetRed());
    EXPECT_EQ(0, high);
}

TEST_F(SatisfactionViewTest, BarEndsAtTheSliderCentre)
{
    view->ShowSatisfaction(1000, 80);
    // At every step the three bars end at the slider centre, cut to an int, both in width and in
    // source rectangle.
    for (int step = 0; step < 120; ++step) {
        view->Update(10);
        const Kivo::FRect& s = view->GetSlider()->GetRect();
        const int centre = int(s.mX + s.mWidth / 2);
        for (zr::gui::CImageWidget* bar : {view->GetBack(), view->GetBlue(), view->GetRed()}) {
            ASSERT_FLOAT_EQ(float(centre), bar->GetRect().mWidth) << step;
            ASSERT_EQ(centre, bar->GetImage().GetSourceRect().mWidth) << step;
        }
    }
    auto canvas = DrawOn(*view, 120, 20);
    const int centre = int(view->GetSlider()->GetRect().mX + 5);
    // Left of the centre the blue bar shows; right of it the canvas stays black.
    EXPECT_TRUE(Close(Pixel(*canvas, centre - 15, 5), qvtest::kBlue));
    EXPECT_EQ(0xFF000000u, Pixel(*canvas, centre + 15, 5));
}

TEST_F(SatisfactionViewTest, ThresholdsAtTheEndsDivideByNothing)
{
    // Thresholds at 0 and 100 and a glow period of 0 must still give finite alphas: the glow holds
    // at 215 and the red range stays ordered and above zero.
    LoadConstants("<constant group='satisfaction' name='flashsatisfaction' value='0'/>"
                  "<constant group='satisfaction' name='glowsatisfaction' value='100'/>"
                  "<constant group='satisfaction' name='glow_period' value='0'/>");
    ShowAt(100);
    EXPECT_EQ((std::pair<int, int>{215, 215}), AlphaRange(view->GetGlow()));
    ShowAt(0);
    const auto [low, high] = AlphaRange(view->GetRed());
    EXPECT_LE(low, high);
    EXPECT_GT(high, 0);
}

TEST_F(SatisfactionViewTest, WithoutTemplateItCannotBeBuilt)
{
    try {
        // A null template throws before the panel or slider exists.
        CSatisfactionView bare(nullptr);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Cannot initialize panel or slider!", e.what());
    }
}

} // namespace
