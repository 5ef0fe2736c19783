// Each action kind driven with a fixed step on a small node, against values worked out by hand.
#include "framework/particles/CBezierMoveAction.h"
#include "framework/particles/CChangeSizeAction.h"
#include "framework/particles/CColorAction.h"
#include "framework/particles/CCycleFadeAction.h"
#include "framework/particles/CDieOnChildDiesAction.h"
#include "framework/particles/CFadeAction.h"
#include "framework/particles/CLineMoveAction.h"
#include "framework/particles/CMaskMoveAction.h"
#include "framework/particles/CMoveAction.h"
#include "framework/particles/CRotateAction.h"
#include "framework/particles/CScaleAction.h"
#include "framework/particles/CShapeAmuletMoveAction.h"
#include "framework/particles/CSpiralMoveAction.h"
#include "framework/particles/ParticleGameHooks.h"

#include "ParticleTestSupport.h"
#include "framework/gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zr::graphics;
using Kivo::KivoVector2;
using ActionPtr = std::shared_ptr<CParticleAction>;

namespace {

// The timing of the base class, seen from a kind that only records whether it is active.
struct TimingProbe : CParticleAction {
    // Runs the base timing step, logs '+' when active and '.' when not, and keeps Progress() for
    // the checks.
    void Do(CParticleNode*, float dt) override
    {
        const bool active = Advance(dt);
        trace += active ? '+' : '.';
        progress = Progress();
    }
    std::string trace;
    float progress = 0;
};

// Eternal so that no lifetime ends the node in long runs, and started so that its actions run.
std::shared_ptr<CParticleNode> RunningNode()
{
    auto n = std::make_shared<CParticleNode>();
    n->SetEternal(true);
    n->Start();
    return n;
}

// One row: the action, what is done to the node first, the step count, and the check.
struct Row {
    const char* name;
    std::function<ActionPtr()> make;
    int steps;
    std::function<void(const CParticleNode&)> check;
    // Defaults: no preparation and steps of 10 ms.
    std::function<void(CParticleNode&)> prepare = [](CParticleNode&) {};
    float dt = 10;
};

// Each row gets a fresh running node, so rows share no state; SCOPED_TRACE tags any failure with
// the row's name.
void RunRows(const std::vector<Row>& rows)
{
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto node = RunningNode();
        row.prepare(*node);
        // The preparation runs before the action is added, so the action sees the prepared speed,
        // colour and so on from its first step.
        node->AddAction(row.make());
        qvtest::Step(*node, row.steps, row.dt);
        row.check(*node);
    }
}

// Wraps an action factory so that each made action gets the window from start to end.
template <class A> std::function<ActionPtr()> Windowed(std::function<std::shared_ptr<A>()> make, float start, float end)
{
    return [=] {
        auto a = make();
        a->StartActionTime(start);
        a->EndActionTime(end);
        return a;
    };
}

void ExpectAt(const CParticleNode& n, float x, float y)
{
    // A tolerance of 1e-3 absorbs float rounding in the path maths.
    EXPECT_NEAR(n.GetPosition().x, x, 1e-3);
    EXPECT_NEAR(n.GetPosition().y, y, 1e-3);
}

} // namespace

TEST(ParticleActionTiming, ModesDecideWhenAnActionRuns)
{
    struct Case {
        const char* name;
        std::function<void(CParticleAction&)> set;
        std::vector<float> steps;
        const char* trace;
    };
    // Times are summed steps. Window from 20 with no end: 10 is too early, then 20, 30 and 1030
    // are all active. Window 10 to 30: 10, 20 and 30 are active and 40 is not. Once at 25:
    // inactive at 10 and 20, it fires at 30, the first time past 25, and never again.
    const std::vector<Case> cases = {
        {"always", [](CParticleAction&) {}, {10, 10, 10}, "+++"},
        {"window from 20, no end", [](CParticleAction& a) { a.StartActionTime(20); }, {10, 10, 10, 1000}, ".+++"},
        {"window 10 to 30",
         [](CParticleAction& a) {
             a.StartActionTime(10);
             a.EndActionTime(30);
         },
         {10, 10, 10, 10},
         "+++."},
        {"window without length",
         [](CParticleAction& a) {
             // Start equals end: the window has no length, so it is never active, even at the time
             // 200 itself.
             a.StartActionTime(200);
             a.EndActionTime(200);
         },
         {100, 100, 100},
         "..."},
        {"once at 0", [](CParticleAction& a) { a.OnceActionTime(0); }, {10, 10, 10}, "+.."},
        {"once at 25", [](CParticleAction& a) { a.OnceActionTime(25); }, {10, 10, 10, 10}, "..+."},
        // 10, 20, 30, then 40 > 30 goes back to 10: the window repeats.
        {"periodic 10 to 30", [](CParticleAction& a) { a.PeriodActionTime(5, 10, 30); }, {10, 10, 10, 10, 10}, "+++++"},
        {"periodic 20 to 30", [](CParticleAction& a) { a.PeriodActionTime(5, 20, 30); }, {10, 10, 10, 10, 10}, ".++++"},
        {"a clock set back stops at 0",
         [](CParticleAction& a) {
             // Negative steps hold the clock at 0, which is inside 0 to 5, so both steps are
             // active.
             a.StartActionTime(0);
             a.EndActionTime(5);
         },
         {-50, -50},
         "++"},
    };
    for (const Case& c : cases) {
        TimingProbe probe;
        c.set(probe);
        for (float dt : c.steps)
            probe.Do(nullptr, dt);
        EXPECT_EQ(probe.trace, c.trace) << c.name;
    }

    TimingProbe periodic;
    periodic.PeriodActionTime(5, 10, 30);
    for (int i = 0; i < 4; ++i)
        periodic.Do(nullptr, 10);
    // Four steps give 10, 20, 30, then 40, which wraps to the window start 10, where progress is
    // 0.
    EXPECT_EQ(periodic.GetTime(), 10); // 40 went back to the start
    EXPECT_EQ(periodic.progress, 0);

    // A window without length (and the default of no timing at all) is over at once.
    TimingProbe immediate;
    immediate.Do(nullptr, 10);
    EXPECT_EQ(immediate.progress, 1);
}

TEST(ParticleActionMovement, PathsAgainstHandWorkedPoints)
{
    // A straight path from (0, 0) to (100, 50), so half way is (50, 25).
    auto line = [] { return std::make_shared<CLineMoveAction>(0.f, 0.f, 100.f, 50.f); };
    auto bezier = [] {
        // At t = 0.5 a cubic Bezier is (P0 + 3 P1 + 3 P2 + P3) / 8: x = (0 + 0 + 240 + 80) / 8 =
        // 40, y = (0 + 240 + 240 + 0) / 8 = 60.
        return std::make_shared<CBezierMoveAction>(KivoVector2(0, 0), KivoVector2(0, 80), KivoVector2(80, 80),
                                                   KivoVector2(80, 0));
    };
    RunRows({
        // speed (100, 0), acceleration (0, 1000), steps of 10 ms: the speed gains (0, 10) per step
        // first, then moves the node by a hundredth of it.
        {"move", [] { return std::make_shared<CMoveAction>(); }, 2,
         [](const CParticleNode& n) {
             // Step 1: speed (100, 10), moved (1, 0.1). Step 2: speed (100, 20), moved (1, 0.2).
             // Total (2, 0.3).
             ExpectAt(n, 2, 0.3f);
             EXPECT_NEAR(n.GetSpeed().y, 20, 1e-4);
         },
         [](CParticleNode& n) {
             n.SetSpeed(100, 0);
             n.SetAccel(0, 1000);
         }},
        {"line half way", Windowed<CLineMoveAction>(line, 0, 100), 5,
         [](const CParticleNode& n) { ExpectAt(n, 50, 25); }},
        {"line at its end", Windowed<CLineMoveAction>(line, 0, 100), 10,
         [](const CParticleNode& n) { ExpectAt(n, 100, 50); }},
        {"line past its end stays", Windowed<CLineMoveAction>(line, 0, 100), 15,
         [](const CParticleNode& n) { ExpectAt(n, 100, 50); }},
        {"line without a window is at its end at once", line, 1, [](const CParticleNode& n) { ExpectAt(n, 100, 50); }},
        // Bezier from 500 to 1500 in steps of 250: at P0, half way, at P3.
        {"bezier at its start", Windowed<CBezierMoveAction>(bezier, 500, 1500), 2,
         [](const CParticleNode& n) { ExpectAt(n, 0, 0); }, [](CParticleNode&) {}, 250},
        {"bezier half way", Windowed<CBezierMoveAction>(bezier, 500, 1500), 4,
         [](const CParticleNode& n) { ExpectAt(n, 40, 60); }, [](CParticleNode&) {}, 250},
        {"bezier at its end", Windowed<CBezierMoveAction>(bezier, 500, 1500), 6,
         [](const CParticleNode& n) { ExpectAt(n, 80, 0); }, [](CParticleNode&) {}, 250},
        // Spiral about (0, 0) from (100, 0), not turning: angle atan(0) = 0, so it slides in along x.
        {"spiral inward a quarter in",
         Windowed<CSpiralMoveAction>([] { return std::make_shared<CSpiralMoveAction>(0.f, 0.f, 100.f, 0.f, 0.f); }, 0,
                                     100),
         1, [](const CParticleNode& n) { ExpectAt(n, 90, 0); }, [](CParticleNode&) {}, 10},
        {"spiral inward closes on its centre",
         Windowed<CSpiralMoveAction>([] { return std::make_shared<CSpiralMoveAction>(0.f, 0.f, 100.f, 0.f, 0.f); }, 0,
                                     100),
         10, [](const CParticleNode& n) { ExpectAt(n, 0, 0); }},
        {"spiral outward opens to the distance",
         Windowed<CSpiralMoveAction>(
             [] { return std::make_shared<CSpiralMoveAction>(0.f, 0.f, 100.f, 0.f, 0.f, false); }, 0, 100),
         10, [](const CParticleNode& n) { ExpectAt(n, -100, 0); }},
        // Turning a quarter turn (1.5707963 rad) over the window: the radius (x1 - x0) * (1 - h)
        // half way is 50, at the angle pi/4 from where it began.
        {"spiral turning",
         Windowed<CSpiralMoveAction>(
             [] { return std::make_shared<CSpiralMoveAction>(10.f, 20.f, 110.f, 20.f, 15.707963f); }, 0, 100),
         5, [](const CParticleNode& n) { ExpectAt(n, 10 + 35.35534f, 20 + 35.35534f); }},
        // Straight above or below: the angle starts at pi/2 or 3 pi/2 instead of dividing by 0.
        {"spiral from straight below, inward",
         Windowed<CSpiralMoveAction>([] { return std::make_shared<CSpiralMoveAction>(0.f, 100.f, 0.f, 0.f, 0.f); }, 0,
                                     100),
         1, [](const CParticleNode& n) { ExpectAt(n, 90, 100); }},
        {"spiral from straight above, inward",
         Windowed<CSpiralMoveAction>([] { return std::make_shared<CSpiralMoveAction>(0.f, 0.f, 0.f, 100.f, 0.f); }, 0,
                                     100),
         1, [](const CParticleNode& n) { ExpectAt(n, 90, 0); }},
    });
}

TEST(ParticleActionMovement, RotationStaysWithinOneTurn)
{
    auto node = RunningNode();
    // A negative rate turns the angle downward. Over 300 steps it comes close to -6.283 but wraps
    // back before passing it.
    node->AddAction(std::make_shared<CRotateAction>(-6.283f));
    float lowest = 0;
    for (int i = 0; i < 300; ++i) {
        node->Update(10);
        lowest = std::min(lowest, node->GetAngle());
        ASSERT_GT(node->GetAngle(), -6.283f);
    }
    EXPECT_LT(lowest, -6.2f);

    auto fast = RunningNode();
    fast->SetAngle(6);
    // 100 per second over a 10 ms step is 1 radian: 6 + 1 = 7, wrapped by 6.283 to about 0.717,
    // and the image angle follows the node.
    fast->AddAction(std::make_shared<CRotateAction>(100.f)); // one radian per step
    fast->Update(10);
    EXPECT_NEAR(fast->GetAngle(), 7 - 6.283f, 1e-5);
    EXPECT_NEAR(fast->GetImage().GetAngle(), 7 - 6.283f, 1e-5);
}

TEST(ParticleActionMovement, AmuletFlightFollowsTheBar)
{
    auto flight = [] {
        // All four control points lie on y = 0 between x 0 and 100, so any height comes only from
        // the bar target.
        auto a = std::make_shared<CShapeAmuletMoveAction>(KivoVector2(0, 0), KivoVector2(0, 0), KivoVector2(100, 0),
                                                          KivoVector2(100, 0));
        a->StartActionTime(0);
        a->EndActionTime(100);
        return a;
    };
    auto node = RunningNode();
    node->SetPosition(7, 7);
    node->AddAction(flight());
    qvtest::Step(*node, 10);
    ExpectAt(*node, 7, 7); // no amulet place: the node does not move

    float barY = 300;
    // The provider writes the bar's y and returns true, giving the flight a target. barY is
    // captured by reference, so changing it moves the target mid-flight.
    SetAmuletTargetProvider([&](float& y) {
        y = barY;
        return true;
    });
    auto flying = RunningNode();
    flying->AddAction(flight());
    qvtest::Step(*flying, 5);
    ExpectAt(*flying, 50, 37.5f); // half way: x 3 x 0.25 x 0.5 x 100 + 0.125 x 100, y 0.125 x 300
    barY = 200;                   // the bar moved
    qvtest::Step(*flying, 5);
    // At the end of the window the node sits at x 100 and at the bar's current y of 200.
    ExpectAt(*flying, 100, 200);
    // Cleared so that later tests see no provider and no dangling reference to barY.
    SetAmuletTargetProvider(nullptr);
}

namespace {

using MaskMoveTest = qvtest::GuiTest;

} // namespace

TEST_F(MaskMoveTest, JumpsOnlyToVisiblePixels)
{
    // one.png has a single opaque pixel at (2, 1); every pixel of none.png has a zero top byte, so
    // nothing in it is visible.
    qvtest::WritePicture(files.File("one.png"), 4, 3, [](int x, int y) { return x == 2 && y == 1 ? 0xFF000000u : 0u; });
    qvtest::WritePicture(files.File("none.png"), 4, 3, [](int, int) { return 0x00FFFFFFu; });
    LoadImages("<Image id='ONE' path='one.png'/><Image id='NONE' path='none.png'/>");
    // Ids 1 to 3 map to the two loaded images and an id that was never loaded; 4 maps to an empty
    // name.
    SetShapeMaskProvider([](int id) { return id == 1 ? "ONE" : id == 2 ? "NONE" : id == 3 ? "MISSING" : ""; });
    for (int id : {1, 2, 3, 4}) {
        SCOPED_TRACE(id);
        auto node = RunningNode();
        node->SetPosition(9, 9);
        node->AddAction(std::make_shared<CMaskMoveAction>(id));
        qvtest::Step(*node, 3);
        // Only id 1 jumps, to (2, 1), its one visible pixel.
        if (id == 1)
            ExpectAt(*node, 2, 1);
        else
            ExpectAt(*node, 9, 9); // an empty or missing mask ends the move at once
    }
    SetShapeMaskProvider(nullptr);
    auto node = RunningNode();
    node->AddAction(std::make_shared<CMaskMoveAction>(1));
    qvtest::Step(*node, 1);
    ExpectAt(*node, 0, 0); // without the game there is no mask
}

TEST(ParticleActionLooks, AlphaColourSizeAndScale)
{
    // Checks the alpha on both the node and its image, so each row also shows the image kept in
    // step.
    auto alpha = [](int expected) {
        return [expected](const CParticleNode& n) {
            EXPECT_EQ(n.GetColor().mAlpha, expected);
            EXPECT_EQ(n.GetImage().GetColor().mAlpha, expected);
        };
    };
    auto scale = [](float expected) {
        return [expected](const CParticleNode& n) { EXPECT_NEAR(n.GetScale(), expected, 1e-5); };
    };
    // Fading 255 to 0 over 0 to 100: half way is 127.5, and the check of 127 shows it is
    // truncated.
    auto fade = [] { return std::make_shared<CFadeAction>(255, 0); };
    // Cycle fade from 0 up to 200 at mid-window, then back down: at 20, 20 / 50 of 200 = 80, and
    // at 80 it is 80 again.
    auto cycle = [] { return std::make_shared<CCycleFadeAction>(0.f, 200.f); };
    // Periodic scale from s0 to s1 and back over the window: at 500 it is 2, at 990 it is 2 -
    // 490/500 = 1.02, and 1010 wraps to the start, giving 1.
    auto periodicScale = [](float s0, float s1, float start, float end) {
        return [=] {
            auto a = std::make_shared<CScaleAction>(s0, s1);
            a->PeriodActionTime(0, start, end);
            return ActionPtr(a);
        };
    };
    // Colour from black to (200, 100, 50). With a period of 0 it follows the window instead, so
    // half way gives (100, 50, 25).
    auto colour = [](float period) {
        return [period] {
            return std::make_shared<CColorAction>(Kivo::Color(0, 0, 0), Kivo::Color(200, 100, 50), period);
        };
    };
    // Sets alpha 77 beforehand, so the colour rows can show that the colour actions keep the
    // node's alpha.
    auto keepsAlpha77 = [](CParticleNode& n) { n.SetColor(Kivo::Color(9, 9, 9, 77)); };
    RunRows({
        {"fade half way", Windowed<CFadeAction>(fade, 0, 100), 5, alpha(127)},
        {"fade at its end", Windowed<CFadeAction>(fade, 0, 100), 10, alpha(0)},
        {"fade before its window", Windowed<CFadeAction>(fade, 50, 100), 4, alpha(255)},
        {"fade past its window", Windowed<CFadeAction>(fade, 0, 100), 12, alpha(0)},
        {"fade of out-of-range alphas is held in range",
         [] {
             // Alphas outside 0 to 255 are held in range, so after one step the node shows 0.
             auto a = std::make_shared<CFadeAction>(-100, 400);
             a->StartActionTime(0);
             a->EndActionTime(100);
             return a;
         },
         1, alpha(0)},
        {"cycle fade a quarter in", Windowed<CCycleFadeAction>(cycle, 0, 100), 2, alpha(80)},
        {"cycle fade at the middle", Windowed<CCycleFadeAction>(cycle, 0, 100), 5, alpha(200)},
        {"cycle fade three quarters in", Windowed<CCycleFadeAction>(cycle, 0, 100), 8, alpha(80)},
        {"cycle fade before its window", Windowed<CCycleFadeAction>(cycle, 50, 100), 2, alpha(255)},
        {"cycle fade past its window", Windowed<CCycleFadeAction>(cycle, 0, 100), 11, alpha(0)},
        {"periodic scale at its middle", periodicScale(1, 2, 0, 1000), 50, scale(2)},
        {"periodic scale just before its end", periodicScale(1, 2, 0, 1000), 99, scale(1.02f)},
        {"periodic scale starts again", periodicScale(1, 2, 0, 1000), 101, scale(1)},
        {"periodic scale without a half period", periodicScale(1.5f, 2, 0, 0), 3, scale(1.5f)},
        {"scale over a window", Windowed<CScaleAction>([] { return std::make_shared<CScaleAction>(1.f, 3.f); }, 0, 100),
         5, scale(2)},
        {"a scale of 0 or less is not applied",
         Windowed<CScaleAction>([] { return std::make_shared<CScaleAction>(2.f, -2.f); }, 0, 100), 10, scale(0.4f)},
        {"size half way",
         Windowed<CChangeSizeAction>([] { return std::make_shared<CChangeSizeAction>(10.f, 20.f, 30.f, 40.f); }, 0,
                                     100),
         5,
         [](const CParticleNode& n) {
             // Width 10 to 30 and height 20 to 40 at half way give 20 x 30 on both node and image.
             EXPECT_EQ(n.GetSize().x, 20);
             EXPECT_EQ(n.GetImage().GetSize(), zr::gui::CIntVector(20, 30));
         }},
        {"a width of 0 is not applied",
         Windowed<CChangeSizeAction>([] { return std::make_shared<CChangeSizeAction>(0.f, 10.f, 0.f, 40.f); }, 0, 100),
         5,
         [](const CParticleNode& n) {
             // The width stays 0 throughout, so no size is applied and the image keeps 0 x 0.
             EXPECT_EQ(n.GetSize().y, 0);
             EXPECT_EQ(n.GetImage().GetSize(), zr::gui::CIntVector(0, 0));
         }},
        // Period 1000: c0 at 0, c1 at 500, c0 again at 1000; the alpha stays the node's.
        {"colour cycle at half its period", colour(1000), 1,
         [](const CParticleNode& n) { EXPECT_EQ(n.GetColor(), Kivo::Color(200, 100, 50, 77)); }, keepsAlpha77, 500},
        {"colour cycle at its period", colour(1000), 2,
         [](const CParticleNode& n) { EXPECT_EQ(n.GetColor(), Kivo::Color(0, 0, 0, 77)); }, keepsAlpha77, 500},
        {"colour over a window", Windowed<CColorAction>([=] { return colour(0)(); }, 0, 100), 5,
         [](const CParticleNode& n) { EXPECT_EQ(n.GetImage().GetColor(), Kivo::Color(100, 50, 25, 77)); },
         keepsAlpha77},
    });
}

TEST(ParticleActionLooks, EndedFadeSetsItsFinalAlphaOnce)
{
    auto node = RunningNode();
    auto fade = std::make_shared<CFadeAction>(255, 0);
    fade->StartActionTime(0);
    fade->EndActionTime(100);
    node->AddAction(fade);
    qvtest::Step(*node, 10);
    node->SetColor(Kivo::Color(255, 255, 255, 200)); // the script changes it at the end
    qvtest::Step(*node, 1);                          // 110: past the window
    // The first update past the window sets the final alpha 0 once, over the 200 the script set.
    EXPECT_EQ(node->GetColor().mAlpha, 0);
    node->SetColor(Kivo::Color(255, 255, 255, 200));
    // Later updates leave the alpha alone, so the 200 set again stays.
    qvtest::Step(*node, 5);
    EXPECT_EQ(node->GetColor().mAlpha, 200);
}

TEST(ParticleActionLifetime, DyingChildrenEndTheirParent)
{
    auto parent = RunningNode();
    parent->AddAction(std::make_shared<CDieOnChildDiesAction>());
    auto a = std::make_shared<CParticleNode>();
    // Child a dies after 15, and the parent drops it at the second step, at 20.
    a->SetLifetime(15);
    auto b = std::make_shared<CParticleNode>();
    // Child b lives to 35 and dies at the update reaching 40.
    b->SetLifetime(35);
    parent->InsertParticle(a);
    parent->InsertParticle(b);
    qvtest::Step(*parent, 2);
    EXPECT_EQ(parent->GetParticleNumber(), 1);
    EXPECT_FALSE(parent->IsDead());
    qvtest::Step(*parent, 2); // b dies at 40; the parent sees no children at the next update
    EXPECT_FALSE(parent->IsDead());
    qvtest::Step(*parent, 1);
    EXPECT_TRUE(parent->IsDead());
    // A parent ended this way also reads lifetime -1, as a destroyed node does.
    EXPECT_EQ(parent->GetLifetime(), -1);
}
