// Floats that become whole pixels or milliseconds: a save holding NaN, an infinity or a value past
// any screen is refused when read, and what a script sets is held within reach. Either way the
// widgets draw and take clicks without an undefined conversion (the tests run under the
// undefined-behaviour sanitizer, which stops at the first one).
#include "framework/gui/CBaseWindow.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/serialization/ArchiveExport.h"

#include "WidgetTestSupport.h"

#include "common/HostileFiles.h"
#include "common/WidgetArchive.h"
#include "engine/core/Saturate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zr::gui;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The bytes with the one 4-byte value equal to from replaced by to.
template <class T> std::string Patched(const std::string& bytes, T from, T to)
{
    const std::string a(reinterpret_cast<const char*>(&from), 4), b(reinterpret_cast<const char*>(&to), 4);
    const size_t at = bytes.find(a);
    EXPECT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.find(a, at + 1), std::string::npos) << "the marker value is not unique";
    std::string out = bytes;
    if (at != std::string::npos)
        out.replace(at, 4, b);
    return out;
}

class FarFloatsTest : public qvtest::WidgetTest {
protected:
    FarFloatsTest()
    {
        qvtest::WritePicture(files.File("anim.png"), 256, 64, [](int x, int) { return 0xFF204000u + uint32_t(x); });
        qvtest::WritePicture(files.File("panel.png"), 30, 30, [](int, int) { return 0xFF405060u; });
        LoadResources("<Image id='ANIM' path='anim.png' cols='4' anim='loop' framedelay='125' nopal='1'/>"
                      "<Image id='PANEL' path='panel.png' nopal='1'/>");
    }

    // A group holding a label, a straight and a turned animated picture and a plain one; each
    // value a save holds for them that a case changes is a marker found once in its bytes.
    struct Tree {
        std::shared_ptr<CWidgetComposition> group = std::make_shared<CWidgetComposition>("group", 0);
        std::shared_ptr<CLabelWidget> label =
            std::make_shared<CLabelWidget>(CFont("FONT"), "ab", CLabelWidget::underline, "label", 0);
        std::shared_ptr<CImageWidget> straight = std::make_shared<CImageWidget>("ANIM", "straight", 0);
        std::shared_ptr<CImageWidget> turned = std::make_shared<CImageWidget>("ANIM", "turned", 0);
        std::shared_ptr<CImageWidget> plain = std::make_shared<CImageWidget>("PANEL", "plain", 0);
        Tree()
        {
            group->MoveTo(11.125f, 12.125f);
            group->Resize(400.125f, 300.125f);
            label->MoveTo(21.125f, 22.125f);
            label->Resize(100.125f, 30.125f);
            straight->GetImage().Resize(611, 64);
            straight->GetImage().SetScale(1.0625f);
            straight->GetImage().PlayAnimationTimes(1000);
            straight->GetImage().SetTime(33.125f);
            straight->GetImage().AddFlags(CImage::center_pos);
            turned->GetImage().SetAngle(0.8125f);
            turned->GetImage().SetScale(1.1875f);
            turned->GetImage().SetCenterPos(7.125f, 8.125f);
            plain->GetImage().SetSourceRect(Kivo::Rect(1, 2, 23, 27));
            for (const auto& w : std::vector<std::shared_ptr<CBaseWidget>>{label, straight, turned, plain})
                group->AddWidget(w);
        }
    };

    // Draws the widget in the test window and clicks inside and beside it, then takes it out.
    void DrawAndClick(const std::shared_ptr<CBaseWidget>& w)
    {
        window->AddWidget(w);
        qvtest::Canvas canvas(200, 150);
        canvas.Draw(*window);
        Click(30, 40);
        Click(799, 599);
        Tick();
        window->RemoveWidget(w);
        Tick();
    }
};

} // namespace

TEST_F(FarFloatsTest, SavesWithFloatsOutOfReachAreRefused)
{
    const std::string bytes = qvtest::WriteWidget(Tree().group);
    struct Field {
        const char* name;
        float marker;
        bool finiteKept; // a finite value of any size is kept
    } fields[] = {
        {"group x", 11.125f, false},        {"group width", 400.125f, false}, {"label y", 22.125f, false},
        {"label height", 30.125f, false},   {"scale", 1.0625f, false},        {"turned scale", 1.1875f, false},
        {"centre x", 7.125f, false},        {"centre y", 8.125f, false},      {"angle", 0.8125f, true},
        {"animation clock", 33.125f, true},
    };
    for (const Field& f : fields) {
        for (float value : {3e9f, -3e9f, 1e30f, 1.5e6f, kNaN, kInf, -kInf}) {
            const bool kept = f.finiteKept && std::isfinite(value);
            std::shared_ptr<CBaseWidget> read;
            try {
                read = qvtest::ReadWidget(Patched(bytes, f.marker, value));
            } catch (const std::runtime_error&) {
            }
            EXPECT_EQ(read != nullptr, kept) << f.name << " " << value;
            if (read)
                DrawAndClick(read);
        }
    }
    // A picture's size is whole pixels, as far as it goes.
    for (int32_t size : {INT_MAX, INT_MIN, 2000000}) {
        std::shared_ptr<CBaseWidget> read;
        try {
            read = qvtest::ReadWidget(Patched<int32_t>(bytes, 611, size));
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(read, nullptr) << size;
        if (read)
            DrawAndClick(read);
    }
    // A source rectangle reaching past the picture draws nothing, however far it reaches.
    for (int32_t width : {INT_MAX, INT_MIN})
        DrawAndClick(qvtest::ReadWidget(Patched<int32_t>(bytes, 23, width)));
    // Within reach, the same save reads and draws.
    std::shared_ptr<CBaseWidget> far = qvtest::ReadWidget(Patched(bytes, 11.125f, -Kivo::kFarAway));
    ASSERT_NE(far, nullptr);
    DrawAndClick(far);
}

// Scripts set floats through the same setters: they keep the values within reach, and what they
// keep a save reads back.
TEST_F(FarFloatsTest, WhatScriptsSetIsHeldWithinReach)
{
    struct Setter {
        const char* name;
        std::function<void(Tree&, float)> set;
    } setters[] = {
        {"group MoveTo", [](Tree& t, float v) { t.group->MoveTo(v, v); }},
        {"group Resize", [](Tree& t, float v) { t.group->Resize(v, -v); }},
        {"label MoveTo", [](Tree& t, float v) { t.label->MoveTo(v, 1); }},
        {"label Resize", [](Tree& t, float v) { t.label->Resize(v, v); }},
        {"picture Resize", [](Tree& t, float v) { t.straight->Resize(v, v); }},
        {"SetScale", [](Tree& t, float v) { t.straight->GetImage().SetScale(v); }},
        {"turned SetScale", [](Tree& t, float v) { t.turned->GetImage().SetScale(v); }},
        {"SetCenterPos", [](Tree& t, float v) { t.turned->GetImage().SetCenterPos(v, -v); }},
        {"SetAngle", [](Tree& t, float v) { t.turned->GetImage().SetAngle(v); }},
        {"SetTime", [](Tree& t, float v) { t.straight->GetImage().SetTime(v); }},
        {"image Resize", [](Tree& t, float) { t.straight->GetImage().Resize(INT_MAX, INT_MIN); }},
    };
    for (const Setter& s : setters) {
        for (float value : {3e9f, -3e9f, 1e30f, kNaN, kInf, -kInf}) {
            Tree tree;
            s.set(tree, value);
            for (const auto& w : std::vector<std::shared_ptr<CBaseWidget>>{tree.group, tree.label, tree.straight}) {
                const Kivo::FRect& r = w->GetRect();
                for (float v : {r.mX, r.mY, r.mWidth, r.mHeight})
                    EXPECT_TRUE(Kivo::Placeable(v)) << s.name << " " << value << ": " << w->GetId() << " " << v;
            }
            DrawAndClick(tree.group);
            std::shared_ptr<CBaseWidget> read;
            EXPECT_NO_THROW(read = qvtest::ReadWidget(qvtest::WriteWidget(tree.group))) << s.name << " " << value;
        }
    }
}

// A box is drawn tile by tile: one far larger than the screen draws the tiles it shows, not
// every one of its own (a window as large as a save may make it would never finish).
TEST_F(FarFloatsTest, AWindowFarLargerThanTheScreenDrawsWhatItShows)
{
    const int status = qvtest::RunWithin(120, [&] {
        auto big = std::make_shared<CBaseWindow>(CImage("PANEL"), "big", 0);
        big->MoveTo(-Kivo::kFarAway / 2, -Kivo::kFarAway / 2);
        big->Resize(Kivo::kFarAway, Kivo::kFarAway);
        qvtest::Canvas canvas(200, 150);
        canvas.Draw(*big);
        return canvas.At(100, 75) == 0x405060u ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}
