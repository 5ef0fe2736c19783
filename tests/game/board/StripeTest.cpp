// Stripes: scrolling with wrap-around, slowing, stopping and reversing, the hole row, the
// composed picture, painting filled holes, the grey effect and the script calls on holes.
#include "BoardTestSupport.h"

#include "game/board/CHole.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"

#include "engine/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <memory>
#include <vector>

using namespace kx;

namespace {

// A machine that notes the holes the stripes report.
class NoteLua : public qvtest::NotingLua {
public:
    NoteLua() : NotingLua("stripe test machine")
    {
        Define("function on_insert_shape_in_stripe(s, h) note(s:GetHoleNumber(h)) end\n");
    }
    void RegisterBindings(lua_State* L) override
    {
        using namespace luabind;
        module(L)[class_<CHole>("CHole"), class_<CStripe>("CStripe").def("GetHoleNumber", &CStripe::GetHoleNumber)];
    }
};

class StripeTest : public qvtest::BoardTest {
protected:
    // A stripe of 8 x 8 holes of these outlines, as wide as its picture.
    std::shared_ptr<CStripe> MakeStripe(int speed, const std::vector<int>& ids)
    {
        auto s = std::make_shared<CStripe>(speed);
        for (int id : ids) {
            auto h = std::make_shared<CHole>(id);
            h->Resize(8, 8);
            s->InsertHole(h);
        }
        s->Resize(float(8 * ids.size()), 8);
        s->GenerateImage();
        return s;
    }
    static std::vector<float> HoleXs(const CStripe& s)
    {
        std::vector<float> xs;
        for (const auto& h : s.GetHoles())
            xs.push_back(h->GetRect().mX);
        return xs;
    }
    static void Frames(CStripe& s, int n, float ms = 10)
    {
        for (int i = 0; i < n; ++i)
            s.UpdateFrame(ms);
    }
};

} // namespace

TEST_F(StripeTest, ScrollsAndWrapsBothWays)
{
    auto right = MakeStripe(100, {1, 1, 1});
    ASSERT_NE(right->GetPicture(), nullptr);
    EXPECT_EQ(right->GetPicture()->GetWidth(), 24);
    EXPECT_EQ(HoleXs(*right), (std::vector<float>{0, 8, 16})); // inserted side by side
    Frames(*right, 5);                                         // not moving before the area starts it
    EXPECT_EQ(right->GetOffset(), 0);
    right->SetConstantSpeed();
    Frames(*right, 20);
    EXPECT_FLOAT_EQ(right->GetOffset(), 20);
    // Holes past the stripe's right edge come round from the copy on the left.
    EXPECT_EQ(HoleXs(*right), (std::vector<float>{20, 5, 13}));
    Frames(*right, 4);
    EXPECT_FLOAT_EQ(right->GetOffset(), 0); // wrapped at the picture's width
    EXPECT_EQ(HoleXs(*right), (std::vector<float>{0, 8, 16}));

    auto left = MakeStripe(-100, {1, 1, 1});
    left->SetConstantSpeed();
    Frames(*left, 3);
    EXPECT_FLOAT_EQ(left->GetOffset(), -3);
    EXPECT_EQ(HoleXs(*left), (std::vector<float>{20, 5, 13}));
    Frames(*left, 22);
    EXPECT_FLOAT_EQ(left->GetOffset(), -1); // passed -24 and came back by the width

    auto empty = std::make_shared<CStripe>(100);
    empty->SetConstantSpeed();
    Frames(*empty, 10);
    EXPECT_EQ(empty->GetOffset(), 0);
}

TEST_F(StripeTest, SlowsToAStopAndStartsAgainReversed)
{
    auto s = MakeStripe(60, {1, 1});
    s->SetConstantSpeed();
    s->Decelerate(100);
    s->UpdateFrame(10); // (100 - 10) * 60 / 100 = 54 px/s
    EXPECT_FLOAT_EQ(s->GetOffset(), 0.54f);
    Frames(*s, 9);
    EXPECT_EQ(s->GetState(), CStripe::kDecelerating); // elapsed 100 is not past the duration
    s->UpdateFrame(10);
    EXPECT_EQ(s->GetState(), CStripe::kStopped);
    const float stopped = s->GetOffset();
    Frames(*s, 10);
    EXPECT_EQ(s->GetOffset(), stopped);

    s->Accelerate(100);
    s->UpdateFrame(10);
    EXPECT_EQ(s->GetSpeed(), -60);
    // The copies swap: the offset moves back by the picture's width, then 6 px/s for 10 ms.
    EXPECT_FLOAT_EQ(s->GetOffset(), stopped - 16 - 0.06f);
    Frames(*s, 9);
    EXPECT_EQ(s->GetState(), CStripe::kConstant);

    // Durations of 0: stopped, and at full speed, at once.
    s->Decelerate(0);
    s->UpdateFrame(10);
    EXPECT_EQ(s->GetState(), CStripe::kStopped);
    const float before = s->GetOffset();
    s->Accelerate(0);
    s->UpdateFrame(10);
    EXPECT_EQ(s->GetState(), CStripe::kConstant);
    EXPECT_EQ(s->GetSpeed(), 60);
    EXPECT_FLOAT_EQ(s->GetOffset(), before + 16 + 0.6f);
}

TEST_F(StripeTest, PictureCutsHolesAndPaintsFilledOnes)
{
    auto s = MakeStripe(100, {2, 3});
    const Kivo::MemoryImage* p = s->GetPicture();
    EXPECT_TRUE(Close(Pixel(p, 0, 0), qvtest::kHoleRim));
    EXPECT_TRUE(Close(Pixel(p, 1, 1), qvtest::kTile));
    EXPECT_EQ(Pixel(p, 3, 3) >> 24, 0u);                // cut by the mask
    EXPECT_TRUE(Close(Pixel(p, 11, 3), qvtest::kTile)); // outline 3 has no mask or hole picture

    CHole* hole = s->GetHole(0);
    EXPECT_TRUE(hole->InsertShape(std::make_shared<CShape>(1, Kivo::Color(255, 0, 0, 255))));
    EXPECT_EQ(hole->GetPaintState(), CHole::kPainted);
    // The hole's own outline (2: the left half) in the shape's colour, and the border.
    EXPECT_TRUE(Close(Pixel(p, 3, 3), 0xFFFF0000u));
    EXPECT_EQ(Pixel(p, 4, 3) >> 24, 0u);
    EXPECT_TRUE(Close(Pixel(p, 6, 1), qvtest::kBorder));
    // An outline without a border picture is never painted.
    EXPECT_TRUE(s->GetHole(1)->InsertShape(std::make_shared<CShape>(1, Kivo::Color(255, 0, 0, 255))));
    EXPECT_EQ(s->GetHole(1)->GetPaintState(), CHole::kPainted);
    EXPECT_TRUE(Close(Pixel(p, 11, 3), qvtest::kTile));

    // A new picture keeps the filled holes painted.
    s->GenerateImage();
    EXPECT_TRUE(Close(Pixel(s->GetPicture(), 3, 3), 0xFFFF0000u));
}

TEST_F(StripeTest, HieroglyphsRunAlongTopAndBottom)
{
    files.Write("glyphs.xml",
                "<data><stripe_part image='TILE'/><stripe_part image='MISSING'/>"
                "<stripe_hyeroglyphics image='GLYPHS' split='2' number='2' offset='1'/></data>");
    CStripe::ResetDecoration();
    CStripe::LoadStripeImagesFrom(files.File("glyphs.xml"));
    auto s = MakeStripe(100, {3, 3});
    const Kivo::MemoryImage* p = s->GetPicture();
    for (int x : {8, 9, 12, 13})
        for (int y : {1, 2, 5, 6})
            EXPECT_TRUE(Close(Pixel(p, x, y), 0xFFFFFF00u)) << x << "," << y;
    EXPECT_TRUE(Close(Pixel(p, 10, 1), qvtest::kTile));
    EXPECT_TRUE(Close(Pixel(p, 8, 3), qvtest::kTile));

    files.Write("noglyphs.xml", "<data><stripe_part image='TILE'/></data>");
    CStripe::LoadStripeImagesFrom(files.File("noglyphs.xml"));
    EXPECT_EQ(Messages(), "Message: Cannot add hyeroglyphics on stripe\n");
    files.Write("broken.xml", "<data");
    CStripe::LoadStripeImagesFrom(files.File("broken.xml"));
    EXPECT_EQ(Messages(), "Message: Error in stripes.xml: Unable to load XML document into the parser\n");
}

TEST_F(StripeTest, FadesToGrey)
{
    auto s = MakeStripe(100, {3});
    s->SetConstantSpeed();
    s->StartGrayscale(100);
    Kivo::MemoryImage screen;
    screen.ResetToSize(8, 8);
    Kivo::Graphics g(&screen);
    Frames(*s, 10);
    EXPECT_TRUE(s->IsGreyDone()); // reaching the duration exactly ends the fade
    screen.ClearBits();
    s->Draw(&g);
    // (0x20 + 0x40 + 0x60) / 3 over the whole stripe.
    EXPECT_TRUE(Close(Pixel(&screen, 4, 4), 0xFF404040u));

    auto now = MakeStripe(100, {3});
    now->StartGrayscale(0);
    EXPECT_TRUE(now->IsGreyDone());
    screen.ClearBits();
    now->Draw(&g);
    EXPECT_TRUE(Close(Pixel(&screen, 4, 4), 0xFF404040u));
}

TEST_F(StripeTest, HolesReportPressesAndReleasesToTheScript)
{
    NoteLua lua;
    auto s = MakeStripe(100, {1, 2, 1});
    s->SetLua(&lua);
    s->MoveTo(100, 50);
    s->GetHole(2)->Mark();
    s->MouseDown(100 + 9, 50 + 3, 0, 0);
    s->MouseUp(100 + 9, 50 + 3, 0);
    s->MouseDown(100 + 9, 50 + 3, 1, 0);  // the right button too
    s->MouseDown(100 + 9, 50 + 3, 2, 0);  // not the middle one
    s->MouseDown(100 + 17, 50 + 3, 0, 0); // a marked hole calls nothing
    s->MouseDown(100 + 30, 50 + 3, 0, 0); // outside the stripe
    EXPECT_EQ(lua.Calls(), "1;1;1;");
    s->MouseUp(100 + 2, 50 + 2, 0); // released over a hole after a press elsewhere
    EXPECT_EQ(lua.Calls(), "0;");
    EXPECT_FALSE(s->MouseDown(100 + 2, 50 + 2, 0, 0)); // the press goes on to others
    EXPECT_EQ(Messages(), "");
}

TEST_F(StripeTest, CountsAndFindsFreeHoles)
{
    auto s = MakeStripe(100, {1, 2, 1});
    EXPECT_EQ(s->EnumHoles(), 3u);
    EXPECT_EQ(s->GetHole(3), nullptr);
    EXPECT_EQ(s->GetHoleNumber(s->GetHole(1)), 1);
    CHole stranger(1);
    EXPECT_EQ(s->GetHoleNumber(&stranger), -1);
    EXPECT_EQ(s->CountFreeHoles(1), 2);
    s->GetHole(0)->InsertShape(std::make_shared<CShape>(1, Kivo::Color()));
    EXPECT_EQ(s->CountFreeHoles(1), 1);
    // Visible only: the free hole of outline 1 lies wholly inside the stripe, then half out.
    EXPECT_TRUE(s->HasFreeHole(1, true));
    s->Resize(20, 8);
    EXPECT_FALSE(s->HasFreeHole(1, true));
    EXPECT_TRUE(s->HasFreeHole(1, false));
    EXPECT_FALSE(s->HasFreeHole(5, false));
    EXPECT_FALSE(s->IsFullStripe());
    s->GetHole(1)->Mark();
    s->GetHole(2)->InsertShape(std::make_shared<CShape>(1, Kivo::Color()));
    EXPECT_TRUE(s->IsFullStripe());
}
