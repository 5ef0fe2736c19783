// The amulet catalogue and the amulet place: charging, emptying, flashing and how the charge is
// drawn.
#include "ProgressionTestSupport.h"

#include "game/progression/CAmulet.h"
#include "game/progression/CAmuletPlace.h"

#include "framework/particles/ParticleGameHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace kx;

namespace {

// Each test builds its places from a 20 by 20 template whose amulet area covers the whole place,
// over a blue back image.
class AmuletTest : public qvtest::ProgressionTest {
protected:
    std::shared_ptr<CAmuletPlace> Place()
    {
        // Every call makes a new place, and the newest place becomes the current one, as the last
        // test relies on.
        return std::make_shared<CAmuletPlace>(Template("<place amuletx='0' amulety='0' amuletwidth='20' "
                                                       "amuletheight='20' backimage='BLUE' width='20' height='20'/>",
                                                       "place"));
    }
    // A catalogue amulet of score value 100 drawn with the red picture.
    static CAmulet Charm(int scoreValue = 100) { return CAmulet(10, scoreValue, 5, "charm", "RED"); }
};

TEST_F(AmuletTest, CatalogueFillsDefaultsAndKeepsItsFirstLoad)
{
    files.Write("amulets.xml",
                "<data><amulet name='ankh' price='30' score_value='200' coins_value='7' image='RED'/>"
                "<amulet price='12'/><amulet name='eye' image='BLUE'/></data>");
    CAmulet::LoadAmuletsFrom(files.File("amulets.xml"));
    EXPECT_EQ("", Messages());
    ASSERT_EQ(3u, CAmulet::GetCatalogue().size());
    // The constructor arguments run price, score value, coins value, name, image, so the first
    // entry keeps every attribute the file gave.
    EXPECT_EQ(CAmulet(30, 200, 7, "ankh", "RED"), CAmulet(0));
    // Missing attributes fall back to the name "amulet", an empty image and zero for each number.
    EXPECT_EQ(CAmulet(12, 0, 0, "amulet", ""), CAmulet(1));
    EXPECT_EQ(0, CAmulet(2).GetPrice());

    // A second load reports once and changes nothing, even where the file changed.
    files.Write("amulets.xml", "<data><amulet name='other' price='1'/></data>");
    // The catalogue is filled once, and any later load only reports duplicates.
    CAmulet::LoadAmuletsFrom(files.File("amulets.xml"));
    EXPECT_EQ("Message: Duplicates in amulets.xml!\n", Messages());
    EXPECT_EQ("ankh", CAmulet(0).GetAmuletName());

    // An unreadable file is reported and changes nothing either.
    CAmulet::LoadAmuletsFrom(files.File("missing.xml"));
    // Only the prefix is checked, not the wording of the read error.
    EXPECT_NE(std::string::npos, Messages().find("Message: "));
    EXPECT_EQ(3u, CAmulet::GetCatalogue().size());
}

TEST_F(AmuletTest, NumbersOutsideTheCatalogueAreRefused)
{
    files.Write("amulets.xml", "<data><amulet/><amulet/></data>");
    CAmulet::LoadAmuletsFrom(files.File("amulets.xml"));
    // Minus one, the first number past two entries and a far number are each refused with
    // std::out_of_range. The message names both the number and the valid range.
    for (int number : {-1, 2, 99}) {
        try {
            CAmulet amulet(number);
            ADD_FAILURE() << number << " was accepted";
        } catch (const std::out_of_range& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(std::to_string(number))) << e.what();
            EXPECT_NE(std::string::npos, std::string(e.what()).find("0 to 1")) << e.what();
        }
    }
}

// With these constants the shown score closes the whole gap to the target in 500 ms. The first 50
// reads 25 after 250 ms, and the later rise from 50 to 110 passes 100 by 500 ms.
TEST_F(AmuletTest, ShownScoreRisesToTheTargetInScoreUpSpeedSeconds)
{
    auto place = Place();
    place->SetAmulet(Charm());
    place->AddScore(50);
    EXPECT_FLOAT_EQ(0.5f, place->GetCompletePercent()); // at once, from the target
    EXPECT_FLOAT_EQ(0, place->GetScore());
    Run(*place, 250);
    EXPECT_NEAR(25, place->GetScore(), 0.01);
    Run(*place, 750);
    EXPECT_FLOAT_EQ(50, place->GetScore());

    // Completion counts the shown score, not the target.
    place->AddScore(60);
    EXPECT_FALSE(place->IsCompleted());
    // The target of 110 over a value of 100 is clamped to a full bar.
    EXPECT_FLOAT_EQ(1, place->GetCompletePercent());
    Run(*place, 500);
    EXPECT_TRUE(place->IsCompleted());
    // Clearing the amulet also clears completion and the image name, leaving no amulet at all.
    place->ClearAmulet();
    EXPECT_FALSE(place->IsCompleted());
    EXPECT_EQ(nullptr, place->GetAmulet());
    EXPECT_EQ("", place->GetAmuletImage());
}

TEST_F(AmuletTest, ClearingEmptiesTheBarAtOnceOrOverScoreDownSpeed)
{
    auto place = Place();
    place->SetAmulet(Charm());
    place->AddScore(80);
    Run(*place, 600);
    // The bar falls over two seconds from the 80 shown, so it reads 40 after one second.
    place->ClearScore(false); // two seconds
    Run(*place, 1000);
    EXPECT_NEAR(40, place->GetScore(), 0.01);
    // Adding while the bar falls starts from the new base at once.
    place->AddScore(10);
    // The new target is 10 and the shown score restarts from 0, then rises to 10 in the usual 500
    // ms.
    EXPECT_FLOAT_EQ(0, place->GetScore());
    Run(*place, 500);
    EXPECT_NEAR(10, place->GetScore(), 1e-4);
    // An immediate clear zeroes the shown score and the target together, so the percentage drops
    // at once as well.
    place->ClearScore(true);
    EXPECT_FLOAT_EQ(0, place->GetScore());
    EXPECT_FLOAT_EQ(0, place->GetCompletePercent());
}

TEST_F(AmuletTest, ZeroTimesAndValuesNeitherDivideByZeroNorStall)
{
    // All three times are zero here, so every change must land in one step instead of dividing by
    // a zero duration.
    LoadConstants("<constant group='amulet_place' name='score_up_speed' value='0'/>"
                  "<constant group='amulet_place' name='score_down_speed' value='0'/>"
                  "<constant group='amulet_place' name='show_time' value='0'/>");
    auto place = Place();
    place->SetAmulet(Charm(0));
    // A score value of 0 gives 0 while nothing is charged and 1 once any score is added, never a
    // division by zero.
    EXPECT_FLOAT_EQ(0, place->GetCompletePercent()); // nothing over nothing
    place->AddScore(5);
    EXPECT_FLOAT_EQ(5, place->GetScore());
    EXPECT_FLOAT_EQ(1, place->GetCompletePercent());
    // A full charge makes the bar as tall as the 20-pixel place.
    EXPECT_FLOAT_EQ(20, place->GetAmuletBarRect().mHeight);
    place->ClearScore(false);
    EXPECT_FLOAT_EQ(0, place->GetScore());
    // A show time of zero ends the showing on the first update, and drawing afterwards must still
    // work.
    place->Update(10);
    EXPECT_FALSE(place->IsShowing());
    DrawOn(*place, 20, 20);
}

TEST_F(AmuletTest, FlashRisesToAQuarterAndEnds)
{
    auto place = Place();
    // The flash lasts 400 ms and peaks at the midpoint at a quarter of 255, which is 63.75. At 100
    // ms it is half of that, and 10 ms before the end it is 3.19.
    place->Flash(400);
    Run(*place, 100);
    EXPECT_NEAR(31.9, place->FlashAlpha(), 0.1);
    Run(*place, 100);
    EXPECT_NEAR(63.75, place->FlashAlpha(), 0.1);
    Run(*place, 190);
    EXPECT_NEAR(3.19, place->FlashAlpha(), 0.01);
    EXPECT_TRUE(place->IsFlashing());
    Run(*place, 10);
    EXPECT_FALSE(place->IsFlashing());
}

TEST_F(AmuletTest, ChargeIsDrawnInColourFromTheBottomUp)
{
    auto place = Place();
    place->SetAmulet(Charm());
    Run(*place, 1000); // the fade-in is over
    place->AddScore(50);
    Run(*place, 500);
    auto canvas = DrawOn(*place, 20, 20);
    // A half charge in the 20-pixel place puts the fill line at y 10. The picture is grey above
    // the line and red from the line down to the bottom.
    EXPECT_TRUE(Close(Pixel(*canvas, 5, 2), 0xFF555555u)); // grey red above the charge
    EXPECT_TRUE(Close(Pixel(*canvas, 5, 15), qvtest::kRed));
    EXPECT_EQ(0xFFFFFFFFu, Pixel(*canvas, 5, 10)); // the fill line
    const Kivo::FRect bar = place->GetAmuletBarRect();
    EXPECT_FLOAT_EQ(10, bar.mY);
    EXPECT_FLOAT_EQ(10, bar.mHeight);

    // Fully charged: only the children are drawn.
    place->AddScore(50);
    // At full charge neither the grey picture nor the red charge is painted there, leaving the
    // black of the canvas.
    Run(*place, 500);
    canvas = DrawOn(*place, 20, 20);
    EXPECT_EQ(0xFF000000u, Pixel(*canvas, 5, 15));

    // Without amulet and without charge the background is grey.
    auto empty = Place();
    // A place with no amulet draws only its grey background.
    canvas = DrawOn(*empty, 20, 20);
    EXPECT_TRUE(Close(Pixel(*canvas, 5, 15), 0xFF555555u));
}

TEST_F(AmuletTest, TheNewestPlaceIsCurrentUntilItGoes)
{
    auto first = Place();
    EXPECT_EQ(first.get(), CAmuletPlace::GetCurrent());
    // Flying shapes aim at the top of its charged part, in root coordinates.
    first->MoveTo(0, 100);
    first->SetAmulet(Charm());
    first->AddScore(25);
    Run(*first, 1000);
    float y = 0;
    EXPECT_TRUE(zr::graphics::GetAmuletTarget(y));
    EXPECT_FLOAT_EQ(115, y);
    {
        // The second place replaces the first as current.
        auto second = Place();
        EXPECT_EQ(second.get(), CAmuletPlace::GetCurrent());
    }
    // Destroying the current place clears the current pointer rather than falling back to the
    // first place, which is still alive. Amulet targeting then reports no target.
    EXPECT_EQ(nullptr, CAmuletPlace::GetCurrent());
    EXPECT_FALSE(zr::graphics::GetAmuletTarget(y));
}

} // namespace
