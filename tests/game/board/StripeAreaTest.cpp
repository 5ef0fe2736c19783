// The stripe area: where new stripes go, the slide in and out, keeping the stack packed,
// pausing, flashing the free holes of one outline and the questions about free holes.
#include "BoardTestSupport.h"

#include "game/board/CHole.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/CStripeArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace kx;

namespace {

class StripeAreaTest : public qvtest::BoardTest {
protected:
    StripeAreaTest() { area->Resize(100, 40); }

    // A stripe of 8-pixel holes, 100 wide, as scripts make them.
    static std::shared_ptr<CStripe> Stripe(int speed, int holes = 2, int id = 1)
    {
        auto s = std::make_shared<CStripe>(speed);
        for (int i = 0; i < holes; ++i) {
            auto h = std::make_shared<CHole>(id);
            h->Resize(8, 8);
            s->InsertHole(h);
        }
        s->Resize(100, 8);
        s->GenerateImage();
        return s;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            area->UpdateFrame(10);
    }
    std::vector<float> Ys() const
    {
        std::vector<float> ys;
        for (const auto& s : area->GetStripes())
            ys.push_back(s->GetRect().mY);
        return ys;
    }
    // Slides the stripes in and lets them settle at the top.
    void Play()
    {
        area->StartPlay();
        while (area->GetState() == CStripeArea::kSlidingIn)
            Frames(1);
        Frames(100);
    }

    std::shared_ptr<CStripeArea> area = std::make_shared<CStripeArea>(nullptr);
};

} // namespace

TEST_F(StripeAreaTest, NewStripesGoAtOrBelowTheBottomEdge)
{
    auto a = Stripe(50), b = Stripe(-50);
    area->InsertStripe(a);
    EXPECT_EQ(a->GetRect().mY, 40); // just below the visible area
    area->InsertStripe(b);
    EXPECT_EQ(b->GetRect().mY, 48);
    EXPECT_EQ(area->GetStripe(0), b.get()); // the newest is the bottom one
    EXPECT_EQ(area->GetStripe(2), nullptr);
    EXPECT_EQ(area->GetStripeNum(a.get()), 1);
    EXPECT_EQ(a->GetParent(), area.get());

    area->InsertStripe(a); // a stripe the area holds already is refused and listed once
    EXPECT_EQ(Messages().rfind("Message: Error in InsertStripe: ", 0), 0u);
    EXPECT_EQ(area->EnumStripes(), 2u);
}

TEST_F(StripeAreaTest, StripesSlideInFromOppositeSidesAndStartScrolling)
{
    auto a = Stripe(50), b = Stripe(-50);
    area->InsertStripe(a);
    area->InsertStripe(b);
    area->StartPlay();
    Frames(1);
    // Speed 50 plus the full difference to the start speed of 100: 1 pixel in 10 ms.
    EXPECT_FLOAT_EQ(b->GetRect().mX, 99);  // moving left: enters from the right
    EXPECT_FLOAT_EQ(a->GetRect().mX, -99); // moving right: from the left
    EXPECT_FLOAT_EQ(b->GetRect().mY, 32);  // packed from the bottom edge
    EXPECT_FLOAT_EQ(a->GetRect().mY, 24);
    EXPECT_EQ(a->GetState(), CStripe::kInitial);
    int frames = 1;
    while (area->GetState() == CStripeArea::kSlidingIn && frames < 1000) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(area->GetState(), CStripeArea::kPlaying);
    EXPECT_GT(frames, 100); // easing from 100 to 50 px/s over 100 pixels
    EXPECT_LT(frames, 200);
    EXPECT_EQ(a->GetState(), CStripe::kConstant);
    EXPECT_EQ(b->GetState(), CStripe::kConstant);
    EXPECT_TRUE(area->IsPlaying());

    // Playing: the stack rises to the top edge together.
    Frames(100);
    EXPECT_EQ(Ys(), (std::vector<float>{8, 0}));

    // Starting again while playing restarts the slide.
    area->StartPlay();
    EXPECT_EQ(area->GetState(), CStripeArea::kSlidingIn);
}

TEST_F(StripeAreaTest, GapsCloseFromBothSides)
{
    auto bottom = Stripe(50), middle = Stripe(50), top = Stripe(50);
    area->InsertStripe(top);
    area->InsertStripe(middle);
    area->InsertStripe(bottom);
    Play();
    EXPECT_EQ(Ys(), (std::vector<float>{16, 8, 0}));

    area->RemoveStripe(middle.get());
    area->RemoveStripe(middle.get()); // not there any more: nothing
    EXPECT_EQ(area->EnumStripes(), 2u);
    // The top stripe drops 1 and rises 1 each frame; the bottom one rises to it.
    Frames(1);
    EXPECT_EQ(Ys(), (std::vector<float>{15, 0}));
    Frames(20);
    EXPECT_EQ(Ys(), (std::vector<float>{8, 0}));

    // A stripe inserted while playing scrolls at once and rises from below the edge.
    auto late = Stripe(-50);
    area->InsertStripe(late);
    EXPECT_EQ(late->GetState(), CStripe::kConstant);
    EXPECT_EQ(late->GetRect().mY, 40);
    Frames(100);
    EXPECT_EQ(Ys(), (std::vector<float>{16, 8, 0}));

    // Without rising, only dropping closes a gap: the top stripe comes down to the others.
    LoadConstants("<constant group='stripes' name='up_speed' value='0'/>");
    area->RemoveStripe(area->GetStripe(1));
    Frames(1);
    EXPECT_EQ(Ys(), (std::vector<float>{16, 1}));
    Frames(100);
    EXPECT_EQ(Ys(), (std::vector<float>{16, 8}));
    area->RemoveStripe(area->GetStripe(0));
    Frames(100);
    EXPECT_EQ(Ys(), (std::vector<float>{8})); // the top stripe never rises
}

TEST_F(StripeAreaTest, PauseStopsTheStripesAndResumesThemReversed)
{
    auto a = Stripe(50);
    area->InsertStripe(a);
    Play();
    area->Pause(100, 200);
    EXPECT_TRUE(area->IsPaused());
    EXPECT_TRUE(area->IsPlaying());
    EXPECT_EQ(a->GetState(), CStripe::kDecelerating);
    area->Pause(999, 100); // extends the pause, keeps the first slow-down
    Frames(11);
    EXPECT_EQ(a->GetState(), CStripe::kStopped);
    Frames(29);
    EXPECT_TRUE(area->IsPaused()); // 400 ms: not past 100 + 300
    Frames(1);
    EXPECT_FALSE(area->IsPaused());
    EXPECT_EQ(a->GetState(), CStripe::kAccelerating);
    Frames(1);
    EXPECT_EQ(a->GetSpeed(), -50);

    // An explicit resume reverses them again.
    area->Pause(0, 10000);
    Frames(2);
    area->Unpause();
    Frames(1);
    EXPECT_EQ(a->GetSpeed(), 50);
    EXPECT_EQ(area->GetState(), CStripeArea::kPlaying);
}

TEST_F(StripeAreaTest, SlideOutFreezesTheStripesAndEndsIdle)
{
    auto a = Stripe(50), b = Stripe(-50);
    area->InsertStripe(a);
    area->InsertStripe(b);
    area->EndPlay(); // idle: nothing
    EXPECT_EQ(area->GetState(), CStripeArea::kIdle);
    Play();
    area->EndPlay();
    EXPECT_EQ(area->GetState(), CStripeArea::kSlidingOut);
    Frames(1);
    EXPECT_EQ(a->GetState(), CStripe::kFrozen);
    // Alternate sides: the bottom stripe to the right, the next to the left.
    EXPECT_GT(b->GetRect().mX, 0);
    EXPECT_FLOAT_EQ(a->GetRect().mX, -b->GetRect().mX);
    area->EndPlay(); // already sliding out: nothing
    int frames = 0;
    while (area->GetState() == CStripeArea::kSlidingOut && frames < 1000) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(area->GetState(), CStripeArea::kIdle);
    EXPECT_GE(b->GetRect().mX, 100);
    EXPECT_LT(frames, 100);
}

TEST_F(StripeAreaTest, AreaOfWidthZeroDividesByNothing)
{
    area->Resize(0, 40);
    auto a = Stripe(50);
    a->Resize(0, 8);
    area->InsertStripe(a);
    area->StartPlay();
    Frames(2);
    EXPECT_EQ(area->GetState(), CStripeArea::kPlaying);
    EXPECT_TRUE(std::isfinite(a->GetRect().mX));
    area->EndPlay();
    Frames(1);
    EXPECT_EQ(area->GetState(), CStripeArea::kIdle);
    EXPECT_TRUE(std::isfinite(a->GetRect().mX));
}

TEST_F(StripeAreaTest, FlashesTheFreeHolesOfTheChosenOutline)
{
    auto a = Stripe(50, 3, 1), b = Stripe(50, 2, 2);
    area->InsertStripe(a);
    area->InsertStripe(b);
    a->GetHole(0)->InsertShape(std::make_shared<CShape>(1, Kivo::Color()));
    const Kivo::Color red(255, 0, 0, 255), blue(0, 0, 255, 255);

    area->ChangeFlashID(1); // before any FlashHoles: nothing
    EXPECT_FALSE(a->GetHole(1)->IsFlashing());
    area->FlashHoles(100, 50, red, blue);
    area->FlashHoles(100, 50, red, blue); // durations add up
    area->ChangeFlashID(1);
    EXPECT_FALSE(a->GetHole(0)->IsFlashing()); // filled
    EXPECT_TRUE(a->GetHole(1)->IsFlashing());
    EXPECT_FALSE(b->GetHole(0)->IsFlashing());
    area->ChangeFlashID(2);
    EXPECT_FALSE(a->GetHole(1)->IsFlashing());
    EXPECT_TRUE(b->GetHole(1)->IsFlashing());
    Frames(20);
    EXPECT_TRUE(area->IsFlashOn());
    Frames(1);
    EXPECT_FALSE(area->IsFlashOn());
    EXPECT_FALSE(b->GetHole(1)->IsFlashing());
    EXPECT_EQ(area->GetFlashID(), -1);

    EXPECT_EQ(area->CountFreeHoles(1), 2u);
    EXPECT_EQ(area->CountFreeHoles(2), 2u);
    EXPECT_TRUE(area->HasFreeHoles(2, false));
    EXPECT_FALSE(area->HasFreeHoles(3, false));
    area->Clear();
    EXPECT_EQ(area->EnumStripes(), 0u);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_FALSE(area->HasFreeHoles(1, false));
}
