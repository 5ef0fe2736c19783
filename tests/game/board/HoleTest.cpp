// Holes: which insertions they take, their flashing and the bonus they carry.
#include "BoardTestSupport.h"

#include "game/board/CBonus.h"
#include "game/board/CFillShape.h"
#include "game/board/CHole.h"
#include "game/board/CShape.h"
#include "game/board/CSwitchShape.h"

#include "engine/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kx;

namespace {

using HoleTest = qvtest::BoardTest;

// Red, opaque, used both as a shape colour and as the two flash colours where the colour itself is
// not checked.
const Kivo::Color kRed(255, 0, 0, 255);

} // namespace

// Each row builds a fresh hole of outline 5 and hands it one shape, by InsertShape or by
// InsertShapeInMarked, so the rows cannot disturb one another. A marked hole refuses a plain
// insertion but takes one through InsertShapeInMarked; a filled hole refuses both.
TEST_F(HoleTest, InsertionRules)
{
    auto shape = [](int id) { return std::make_shared<CShape>(id, kRed); };
    auto markedHole = [] {
        auto h = std::make_shared<CHole>(5);
        h->Mark();
        return h;
    };
    // Captures the shape helper by reference; it is called while the table below is built, while
    // the helper still exists.
    auto filledHole = [&] {
        auto h = std::make_shared<CHole>(5);
        h->InsertShape(shape(5));
        return h;
    };
    const struct {
        const char* what;
        std::shared_ptr<CHole> hole;
        std::shared_ptr<CShape> shape;
        bool inMarked;
        bool taken;
    } cases[] = {
        {"plain", std::make_shared<CHole>(5), shape(5), false, true},
        {"other outline: the script decides", std::make_shared<CHole>(5), shape(1), false, true},
        {"no shape", std::make_shared<CHole>(5), nullptr, false, false},
        {"shape of id -1", std::make_shared<CHole>(5), shape(-1), false, false},
        {"empty switch shape", std::make_shared<CHole>(5), std::make_shared<CSwitchShape>(100, kRed), false, false},
        {"scepter", std::make_shared<CHole>(5), std::make_shared<CFillShape>(100), false, true},
        {"marked", markedHole(), shape(5), false, false},
        {"marked, in marked", markedHole(), shape(5), true, true},
        {"filled", filledHole(), shape(5), false, false},
        {"filled, in marked", filledHole(), shape(5), true, false},
    };
    for (const auto& c : cases) {
        // Taken before the insertion so a refused one can be checked to leave the hole exactly as
        // empty or as full as it was.
        const bool wasEmpty = c.hole->Empty();
        const bool taken = c.inMarked ? c.hole->InsertShapeInMarked(c.shape) : c.hole->InsertShape(c.shape);
        EXPECT_EQ(taken, c.taken) << c.what;
        // In both rows that use InsertShapeInMarked the hole ends unmarked, whether it took the
        // shape or not.
        if (c.inMarked)
            EXPECT_FALSE(c.hole->IsMarked()) << c.what;
        if (taken) {
            EXPECT_FALSE(c.hole->Empty()) << c.what;
            EXPECT_EQ(c.hole->GetShapeColor(), c.shape->GetColor()) << c.what;
            EXPECT_EQ(c.hole->GetShapeID(), 5) << c.what;                  // the hole keeps its own outline
            EXPECT_EQ(c.hole->GetPaintState(), CHole::kPending) << c.what; // no stripe to paint it
        } else {
            EXPECT_EQ(c.hole->Empty(), wasEmpty) << c.what;
        }
    }
}

TEST_F(HoleTest, FlashRunsFromAToBAndStopsAtAPeriodBoundary)
{
    CHole h(1);
    h.Flash(1000, Kivo::Color(0, 100, 201, 255), Kivo::Color(255, 0, 0, 255));
    EXPECT_EQ(h.FlashColor(), Kivo::Color(0, 100, 201, 255));
    h.Flash(10, Kivo::Color(1, 1, 1, 1), Kivo::Color(2, 2, 2, 2)); // ignored while flashing
    h.UpdateFrame(500);
    // Half-way: B, from halves truncated toward zero (-50, 127, -100).
    EXPECT_EQ(h.FlashColor(), Kivo::Color(254, 0, 1, 255));
    // The timer now stands at 1500 ms, half-way into the second period.
    h.UpdateFrame(1000);
    h.StopFlash(false); // at 1500: ends at the boundary of 2000
    // At 1990 ms, ten short of the boundary, the flash still runs.
    h.UpdateFrame(490);
    EXPECT_TRUE(h.IsFlashing());
    // These 10 ms reach 2000, the boundary, where the flash ends.
    h.UpdateFrame(10);
    EXPECT_FALSE(h.IsFlashing());

    h.Flash(200, kRed, kRed);
    EXPECT_TRUE(h.IsFlashing());
    // An immediate stop ends the flash without waiting for the period to run out.
    h.StopFlash(true);
    EXPECT_FALSE(h.IsFlashing());
    h.Flash(200, kRed, kRed); // right after an immediate stop a new flash starts
    EXPECT_TRUE(h.IsFlashing());
    h.InsertShape(std::make_shared<CShape>(1, kRed)); // filling stops it at once
    EXPECT_FALSE(h.IsFlashing());
}

TEST_F(HoleTest, PeriodUnderOneMillisecondStaysAtColourA)
{
    CHole h(1);
    // Colour B is never reached here; after 7 ms the colour is still A.
    h.Flash(0.5f, Kivo::Color(0, 0, 255, 255), Kivo::Color(255, 255, 0, 255));
    h.UpdateFrame(7);
    EXPECT_EQ(h.FlashColor(), Kivo::Color(0, 0, 255, 255));
    Kivo::MemoryImage screen;
    screen.ResetToSize(8, 8);
    screen.ClearBits();
    Kivo::Graphics g(&screen);
    h.Draw(&g); // nothing divides by the truncated period
    // With the hole at the origin, (3, 3) lies in the mask's middle 4 x 4, so it takes colour A.
    EXPECT_TRUE(Close(Pixel(&screen, 3, 3), 0xFF0000FFu));
}

TEST_F(HoleTest, FlashDrawsTheMaskInTheFlashColourOrNothingWithoutOne)
{
    Kivo::MemoryImage screen;
    screen.ResetToSize(20, 20);
    screen.ClearBits();
    Kivo::Graphics g(&screen);
    CHole h(1);
    // Moving the hole to (10, 4) puts the mask's middle 4 x 4 at screen x 12 to 15 and y 6 to 9.
    h.MoveTo(10, 4);
    h.Flash(1000, Kivo::Color(0, 0, 255, 255), Kivo::Color(0, 0, 255, 255));
    h.Draw(&g);
    EXPECT_TRUE(Close(Pixel(&screen, 13, 7), 0xFF0000FFu)); // the mask's middle
    // (11, 5) is the hole's own (1, 1): inside the rim, outside the mask's middle and away from
    // the border pixel at (6, 1).
    EXPECT_EQ(Pixel(&screen, 11, 5), 0u);

    CHole bare(3); // no mask in the catalogue: its timers run, nothing is drawn
    bare.Flash(100, kRed, kRed);
    bare.UpdateFrame(50);
    screen.ClearBits();
    bare.Draw(&g);
    // All 20 x 20 pixels of the screen are checked.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(screen.GetPixelBits()[i], 0u);
    EXPECT_EQ(Messages(), "");
}

TEST_F(HoleTest, KeepsACentredCopyOfItsBonus)
{
    auto h = std::make_shared<CHole>(1);
    // Size 15 x 9 gives the centre 7.5, 4.5 that the kept bonus is placed around.
    h->Resize(15, 9);
    // Before any bonus is set, the hole already has one, and it is not enabled.
    EXPECT_FALSE(h->GetBonus()->IsEnabled());
    EXPECT_TRUE(h->GetChildren().empty());
    CBonus given(0, 0, 1000, "star");
    h->SetBonus(given);
    CBonus* kept = h->GetBonus();
    ASSERT_NE(kept, &given);
    EXPECT_TRUE(kept->IsEnabled());
    EXPECT_EQ(kept->GetParent(), h.get());
    // Integer halves of the 6 x 4 picture: 7.5 - 3, 4.5 - 2.
    EXPECT_EQ(kept->GetRect(), Kivo::FRect(4.5f, 2.5f, 6, 4));
    // A second call replaces the kept copy with a new one instead of reusing it.
    h->SetBonus(given);
    EXPECT_NE(h->GetBonus(), kept);
    // The bonus shows up as a child only after an update; right after SetBonus the hole still had
    // none.
    h->Update(10);
    EXPECT_EQ(h->GetChildren().size(), 1u);
}
