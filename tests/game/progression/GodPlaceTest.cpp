// The god's panel (fades, satisfaction, danger pulse and sound, sky, highlight) and the glowing
// god button.
#include "ProgressionTestSupport.h"

#include "game/progression/CGlowGodWidget.h"
#include "game/progression/CGodPlace.h"

#include "framework/gui/CWidgetComposition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace kx;

namespace {

// A parent that notes the actions of its children.
class Listener : public zr::gui::CWidgetComposition {
public:
    void OnAction(const std::string& action, CBaseWidget*) override { actions += action + ";"; }
    std::string actions;
};

class GodPlaceTest : public qvtest::ProgressionTest {
protected:
    std::shared_ptr<CGodPlace> Place()
    {
        return std::make_shared<CGodPlace>(Template("<god width='40' height='20' skyimage='SKY'/>", "god"));
    }
    // Shown with the red god at full satisfaction.
    std::shared_ptr<CGodPlace> ShownPlace()
    {
        auto place = Place();
        place->ShowGod("RED", 100);
        Run(*place, 110);
        EXPECT_EQ(CGodPlace::kShown, place->GetState());
        return place;
    }
    // Shown, then let fall to value.
    std::shared_ptr<CGodPlace> PlaceAt(float value)
    {
        auto place = ShownPlace();
        place->SetSatisfaction(value);
        Run(*place, (100 - value) * 100 + 100);
        EXPECT_FLOAT_EQ(value, place->GetDisplayedSatisfaction());
        return place;
    }
};

TEST_F(GodPlaceTest, ShowGodFadesInThenFollowsTheSatisfaction)
{
    auto place = Place();
    place->HideGod(100); // no god yet: nothing happens
    EXPECT_EQ(CGodPlace::kIdle, place->GetState());

    place->ShowGod("RED", 2000);
    EXPECT_FLOAT_EQ(-20, place->GetSky()->GetRect().mX); // right edges together
    Run(*place, 1000);
    EXPECT_NEAR(50, place->GetTargetSatisfaction(), 0.6);
    EXPECT_NEAR(127, place->GetSky()->GetImage().GetColor().mAlpha, 2);
    Run(*place, 1010);
    EXPECT_EQ(CGodPlace::kShown, place->GetState());
    EXPECT_FLOAT_EQ(100, place->GetDisplayedSatisfaction());

    place->SetSatisfaction(40);
    Run(*place, 1000);
    EXPECT_NEAR(90, place->GetDisplayedSatisfaction(), 0.01); // 10 per second

    for (auto [given, stored] : {std::pair{150.f, 100.f}, {-5.f, 0.f}, {33.f, 33.f}}) {
        place->SetSatisfaction(given);
        EXPECT_FLOAT_EQ(stored, place->GetTargetSatisfaction()) << given;
    }

    place->HideGod(500);
    Run(*place, 250);
    EXPECT_NEAR(50, place->GetTargetSatisfaction(), 0.01);
    Run(*place, 250);
    EXPECT_EQ(CGodPlace::kIdle, place->GetState());
}

TEST_F(GodPlaceTest, FadesOfNoTimeEndAtOnce)
{
    auto place = Place();
    place->ShowGod("RED", 0);
    place->Update(10);
    EXPECT_EQ(CGodPlace::kShown, place->GetState());
    EXPECT_FLOAT_EQ(100, place->GetDisplayedSatisfaction());
    place->HideGod(0);
    place->Update(10);
    EXPECT_EQ(CGodPlace::kIdle, place->GetState());
}

TEST_F(GodPlaceTest, DangerSoundsAtOnceThenOncePerPeriodUntilTheLevelEnds)
{
    auto place = PlaceAt(10);
    // Below 20 the first pulse sounds at once (the next period is about 1000 ms, at 20), and
    // again when that has run out, 1.1 s below the threshold.
    EXPECT_EQ("sound_danger;sound_danger;", Sounds());
    EXPECT_NEAR(750, place->GetDangerPeriod(), 0.1); // halfway between the periods at 20 and 0
    Run(*place, 750);
    EXPECT_EQ("sound_danger;", Sounds());

    place->EndLevel();
    Run(*place, 3000);
    EXPECT_EQ("", Sounds());
    // Once the pulse has run out the grey picture stays fully visible.
    auto canvas = DrawOn(*place, 40, 20);
    EXPECT_TRUE(Close(Pixel(*canvas, 20, 10), 0xFF804040u, 8)) << std::hex << Pixel(*canvas, 20, 10);

    place->StartLevel();
    Run(*place, 10);
    EXPECT_EQ("sound_danger;", Sounds());
}

TEST_F(GodPlaceTest, PictureBlendsFromGreyToColourBetweenTheThresholds)
{
    // v above "gray": red; at "gray": grey under fully opaque red; at "flash": grey under a
    // quarter of red.
    EXPECT_TRUE(Close(Pixel(*DrawOn(*PlaceAt(80), 40, 20), 20, 10), qvtest::kRed));
    EXPECT_TRUE(Close(Pixel(*DrawOn(*PlaceAt(70), 40, 20), 20, 10), qvtest::kRed));
    const uint32_t atFlash = Pixel(*DrawOn(*PlaceAt(20), 40, 20), 20, 10);
    EXPECT_TRUE(Close(atFlash, 0xFF804040u, 8)) << std::hex << atFlash;
    // The picture is centred; the sky shows around it.
    EXPECT_NE(Pixel(*DrawOn(*PlaceAt(80), 40, 20), 20, 10), Pixel(*DrawOn(*PlaceAt(80), 40, 20), 5, 10));

    // Equal thresholds divide by nothing.
    LoadConstants("<constant group='god_place' name='gray' value='20'/>");
    EXPECT_TRUE(Close(Pixel(*DrawOn(*PlaceAt(20), 40, 20), 20, 10), qvtest::kRed));
}

TEST_F(GodPlaceTest, SkySlidesTowardItsLeftEndBelowDark)
{
    auto place = PlaceAt(20); // half of "dark"
    EXPECT_FLOAT_EQ(-10, place->GetSky()->GetRect().mX);
    place->SetSatisfaction(0);
    Run(*place, 2000);
    EXPECT_FLOAT_EQ(0, place->GetSky()->GetRect().mX);
}

TEST_F(GodPlaceTest, HighlightBrightensThePanelAndFades)
{
    auto place = PlaceAt(80);
    place->Highlight(1);
    Run(*place, 500);
    EXPECT_TRUE(Close(Pixel(*DrawOn(*place, 40, 20), 20, 10), 0xFFFFFFFFu));
    Run(*place, 250);
    const uint32_t half = Pixel(*DrawOn(*place, 40, 20), 2, 2);
    EXPECT_GT(half & 0xFF, 100u);
    EXPECT_LT(half & 0xFF, 255u);
    Run(*place, 260);
    EXPECT_EQ(Pixel(*DrawOn(*PlaceAt(80), 40, 20), 2, 2), Pixel(*DrawOn(*place, 40, 20), 2, 2));
}

class GlowGodTest : public qvtest::ProgressionTest {
protected:
    GlowGodTest()
    {
        glow = std::make_shared<CGlowGodWidget>(Template("<g image='GREEN' x='10' y='10'/>", "g"));
        parent->AddWidget(glow);
    }
    int Frames(float ms)
    {
        for (; ms > 0.5f; ms -= 10)
            glow->UpdateFrame(10);
        return glow->GetGlowAlpha();
    }
    std::shared_ptr<Listener> parent = std::make_shared<Listener>();
    std::shared_ptr<CGlowGodWidget> glow;
};

TEST_F(GlowGodTest, HoverGlowsUpOverTheGlowTimeAndDown)
{
    EXPECT_FLOAT_EQ(8, glow->GetRect().mWidth);
    glow->MouseMove(12, 12);
    glow->MouseMove(13, 12);
    EXPECT_EQ("over;", parent->actions); // once, on entering
    EXPECT_EQ(127, Frames(50));
    EXPECT_EQ(255, Frames(100));
    glow->MouseMove(0, 0);
    EXPECT_EQ(127, Frames(50));
    EXPECT_EQ(0, Frames(100));
    glow->MouseDown(12, 12, 0, 0);
    glow->MouseDown(0, 0, 0, 0);
    EXPECT_EQ("over;pressed;", parent->actions);
}

TEST_F(GlowGodTest, FlashesRunAlongAHalfSineOrHold)
{
    glow->Flash(500, false);
    glow->Flash(500, false); // ignored while one runs
    EXPECT_NEAR(255, Frames(250), 1);
    EXPECT_EQ(0, Frames(250));

    glow->Flash(500, true);
    EXPECT_NEAR(255, Frames(250), 1);
    EXPECT_NEAR(255, Frames(1000), 1); // held
    glow->RemoveEternalFlash();
    EXPECT_EQ(0, Frames(250));

    glow->Flash(500, false);
    Frames(100);
    glow->DisableGlow(true);
    EXPECT_EQ(0, Frames(10));
    glow->MouseMove(12, 12);
    EXPECT_EQ(0, Frames(100)); // no hover glow either
    EXPECT_TRUE(glow->IsGlowDisabled());
}

TEST_F(GlowGodTest, NoGlowTimeMeansOnOrOff)
{
    auto instant = std::make_shared<CGlowGodWidget>(Template("<h image='GREEN' over_glow_time='0'/>", "h"));
    parent->AddWidget(instant);
    instant->MouseMove(1, 1);
    instant->UpdateFrame(10);
    EXPECT_EQ(255, instant->GetGlowAlpha());
    instant->MouseMove(50, 50);
    instant->UpdateFrame(10);
    EXPECT_EQ(0, instant->GetGlowAlpha());
}

} // namespace
