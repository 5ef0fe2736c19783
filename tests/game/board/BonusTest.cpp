// The bonus picture: its fades, its lifetime, the pulsing glow and the bonus catalogue.
#include "BoardTestSupport.h"

#include "game/board/CBonus.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kx;

namespace {

using BonusTest = qvtest::BoardTest;

// Runs 10 ms frames until the bonus has lived `until` milliseconds.
void RunTo(CBonus& b, float& now, float until)
{
    while (now < until) {
        b.UpdateFrame(10);
        now += 10;
    }
}

} // namespace

TEST_F(BonusTest, FadesInHoldsFadesOutAndEnds)
{
    CBonus b(500, 500, 2000, "star");
    EXPECT_TRUE(b.IsEnabled());
    EXPECT_EQ(b.GetRect(), Kivo::FRect(0, 0, 6, 4)); // the catalogue picture's size
    const struct {
        float at;
        int alpha;
        bool enabled;
    } cases[] = {{250, 127, true},  {490, 249, true}, {500, 249, true}, {1500, 249, true},
                 {1750, 127, true}, {2000, 0, true},  {2010, 0, false}};
    float now = 0;
    for (const auto& c : cases) {
        RunTo(b, now, c.at);
        EXPECT_EQ(b.GetImage().GetColor().mAlpha, c.alpha) << "at " << c.at;
        EXPECT_EQ(b.IsEnabled(), c.enabled) << "at " << c.at;
    }
    EXPECT_EQ(Messages(), "");
}

TEST_F(BonusTest, ShortLifetimeEndsBeforeFullAlpha)
{
    CBonus b(1000, 0, 300, "star");
    float now = 0;
    RunTo(b, now, 310);
    EXPECT_FALSE(b.IsEnabled());
    EXPECT_LT(b.GetImage().GetColor().mAlpha, 100);
}

TEST_F(BonusTest, GlowPulsesBetweenItsScalesAndAPeriodOfZeroKeepsItLargest)
{
    CBonus b(0, 0, 5000, "star");
    EXPECT_FLOAT_EQ(b.GetGlowScale(), 0.5f); // until the first frame: the minimum
    b.UpdateFrame(0);
    EXPECT_FLOAT_EQ(b.GetGlowScale(), 1.0f); // cos 0: the maximum
    b.UpdateFrame(500);
    EXPECT_NEAR(b.GetGlowScale(), 0.5f, 1e-4); // half the period: the minimum
    const float angle = b.GetGlowAngle();
    b.UpdateFrame(1000);
    // Turning between 60 and 180 degrees per second, one way or the other.
    EXPECT_GE(std::fabs(b.GetGlowAngle() - angle), 60 * 0.017452778f - 1e-4);
    EXPECT_LE(std::fabs(b.GetGlowAngle() - angle), 180 * 0.017452778f + 1e-4);

    files.Write("zero.xml",
                "<data><bonus_glow image='GLOW' min_scale='0.25' max_scale='0.75' scale_period='0'/></data>");
    CBonus::LoadBonusesFrom(files.File("zero.xml"));
    b.UpdateFrame(123);
    EXPECT_FLOAT_EQ(b.GetGlowScale(), 0.75f);
    EXPECT_EQ(Messages(), "");
}

TEST_F(BonusTest, CatalogueKeepsFirstRowsAndReportsErrors)
{
    CBonus::ResetCatalogue();
    CBonus early(0, 0, 100, "star");
    EXPECT_EQ(Messages(), "Message: Call CBonus:LoadBonuses first!\n");
    EXPECT_EQ(early.GetRect(), Kivo::FRect());

    files.Write("b.xml",
                "<data><bonus id='star' image='BONUS'/><bonus id='star' image='GLOW'/>"
                "<bonus image='GLOW'/></data>");
    CBonus::LoadBonusesFrom(files.File("b.xml"));
    EXPECT_EQ(CBonus(0, 0, 100, "star").GetRect().mWidth, 6);
    EXPECT_EQ(CBonus(0, 0, 100, "none").GetRect().mWidth, 10); // a row without id is "none"
    CBonus unknown(0, 0, 100, "gold");
    EXPECT_EQ(unknown.GetRect(), Kivo::FRect());
    // Without a glow row the initial settings stand.
    EXPECT_FLOAT_EQ(unknown.GetGlowScale(), 0.4f);

    files.Write("broken.xml", "<data><bonus id='x'");
    CBonus::LoadBonusesFrom(files.File("broken.xml"));
    EXPECT_EQ(Messages(), "Message: Error in bonuses.xml: Unable to load XML document into the parser\n");
    EXPECT_EQ(CBonus(0, 0, 100, "star").GetRect().mWidth, 6); // what was read before stays
}

TEST_F(BonusTest, CopyTakesTimesAndPictureButNotTheFade)
{
    CBonus b(100, 100, 1000, "star");
    b.UpdateFrame(50);
    CBonus copy(b);
    EXPECT_TRUE(copy.IsEnabled());
    EXPECT_EQ(copy.GetBonusID(), "star");
    EXPECT_EQ(copy.GetRect(), Kivo::FRect(0, 0, 6, 4));
    EXPECT_FLOAT_EQ(copy.GetGlowAngle(), b.GetGlowAngle());
    copy.UpdateFrame(10);
    EXPECT_EQ(copy.GetImage().GetColor().mAlpha, 153); // 60 of 100 ms faded in
}
