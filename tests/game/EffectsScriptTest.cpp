// The board's effects script (data/scripts/effects.lua) on the game's script API: each effect
// starts in a widget of its own over the window, moves as its actions say, is drawn, and leaves
// the window once its particles are gone, without a script error.
#include "game/progression/EngineAndParticleApi.h"

#include "common/ShownMessages.h"
#include "framework/gui/CWidgetComposition.h"
#include "framework/lua/CLua.h"
#include "framework/lua/FrameworkApi.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/CParticleWidget.h"
#include "framework/particles/ParticleGameHooks.h"

#include "common/TestPictures.h"
#include "framework/gui/GuiTestSupport.h"
#include "platform/ui/MessageSink.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

namespace {

using Kivo::KivoVector2;
using zr::graphics::CParticleNode;
using zr::gui::CParticleWidget;

constexpr uint32_t kDark = 0xFF101828u;

struct GameLua : zr::lua::CLua {
    GameLua() : CLua("general lua machine") { EnsureBindings(); }
    void RegisterBindings(lua_State* L) override
    {
        zr::gui::RegisterFrameworkLuaBindings(L);
        kx::RegisterEngineAndParticleLuaBindings(L);
    }
};

class EffectsScriptTest : public qvtest::GuiTest {
protected:
    EffectsScriptTest()
    {
        // The pictures the script names, and a font with the glyphs of "+15".
        qvtest::WritePicture(files.File("spark.png"), 16, 16, [](int x, int y) {
            const int dx = x * 2 - 15, dy = y * 2 - 15;
            return dx * dx + dy * dy <= 15 * 15 ? 0xFFFFFFFFu : 0u;
        });
        qvtest::WritePicture(files.File("star.png"), 24, 24, [](int x, int y) {
            return x >= 10 && x < 14 ? 0xFFFFFFFFu : y >= 10 && y < 14 ? 0xFFFFFFFFu : 0u;
        });
        files.Write("font.txt",
                    "SetDefaultPointSize 16;\n"
                    "Define Widths (4 8 8 8);\n"
                    "CreateHorzSpanRectList Rects (0 0 0 16) Widths;\n"
                    "CreateLayer Main;\n"
                    "LayerSetImage Main 'glyphs.png';\n"
                    "LayerSetImageMap Main (' ' '+' '1' '5') Rects;\n"
                    "LayerSetCharWidths Main (' ' '+' '1' '5') Widths;\n");
        qvtest::WritePicture(files.File("glyphs.png"), 28, 16, [](int x, int) { return x < 4 ? 0u : 0xFFFFFFFFu; });
        LoadImages("<Image id='IMAGE_FX_SPARK' path='spark.png'/><Image id='IMAGE_FX_STAR' path='star.png'/>"
                   "<Font id='FONT_MENU' path='font.txt'/>");
        // In place of the shape catalogue's pictures: a solid 20 x 20 block in the shape's colour.
        zr::graphics::SetShapePictureProvider([](int, const Kivo::Color& c) {
            zr::graphics::ShapePicture p;
            p.width = p.height = 20;
            p.draw = [c](Kivo::Graphics* g) {
                g->SetColor(c);
                g->FillRect(0, 0, 20, 20);
            };
            return p;
        });
        lua.LoadScript(std::string(QV_TEST_DATA_DIR) + "/../../data/scripts/effects.lua");
        luabind::globals(lua.GetLuaState())["machine"] = static_cast<zr::lua::CLua*>(&lua);
        luabind::globals(lua.GetLuaState())["window"] = window.get();
    }
    ~EffectsScriptTest() override
    {
        zr::graphics::SetShapePictureProvider(nullptr);
        zr::graphics::SetShapeMaskProvider(nullptr);
    }

    // The first node of the effect widget with that id.
    CParticleNode* Effect(const std::string& id) const
    {
        auto widget = std::dynamic_pointer_cast<CParticleWidget>(window->GetWidget(id));
        return widget ? widget->GetParticleNode(0) : nullptr;
    }

    void Run(int ms)
    {
        for (int t = 0; t < ms; t += 10)
            window->Update(10);
    }

    plat::MessageRecorder messages;
    GameLua lua;
    std::shared_ptr<zr::gui::CWidgetComposition> window = std::make_shared<zr::gui::CWidgetComposition>("board");
};

} // namespace

TEST_F(EffectsScriptTest, EffectsPlayOverTheBoardAndLeave)
{
    ASSERT_TRUE(lua.DoString(R"(
        fx_set_lua(machine)
        fx_burst(window, 200, 150, CColor(255, 128, 32, 255))
        fx_points(window, 400, 300, 15)
        fx_sparkles(window, 600, 200, 30, 1500)
        fx_shape_flight(window, 2, CColor(40, 200, 90, 255), 100, 500, 700, 80)
    )"));
    ASSERT_EQ(window->GetChildren().size(), 4u);
    Run(250);

    // Where the actions put each effect a quarter of a second in.
    CParticleNode* burst = Effect("fx_1");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->GetParticleNumber(), 18);
    for (int i = 0; i < 18; ++i) {
        const KivoVector2 p = burst->GetParticle(i)->GetPosition();
        const float d = std::hypot(p.x - 200, p.y - 150);
        EXPECT_TRUE(d > 35 * 25 / 45.f - 0.5f && d < 70 * 25 / 45.f + 0.5f) << i << ": " << d;
    }
    CParticleNode* points = Effect("fx_2");
    ASSERT_NE(points, nullptr);
    EXPECT_NEAR(points->GetPosition().y, 300 - 50 * 250 / 900.f, 0.01);
    ASSERT_NE(points->GetImage().GetImage(), nullptr); // "+15" was rendered
    CParticleNode* sparkles = Effect("fx_3");
    ASSERT_NE(sparkles, nullptr);
    EXPECT_GE(sparkles->GetParticleNumber(), 2); // the emitter called back every 80 ms
    for (int i = 0; i < sparkles->GetParticleNumber(); ++i) {
        const KivoVector2 p = sparkles->GetParticle(i)->GetPosition();
        EXPECT_LE(std::hypot(p.x - 600, p.y - 200), 30.01f);
    }
    // A quarter along the arc (0, 500) (100, 360) (700, -60) (700, 80), shrunk to 0.8625.
    CParticleNode* flight = Effect("fx_4");
    ASSERT_NE(flight, nullptr);
    EXPECT_NEAR(flight->GetPosition().x, 193.75f, 0.01);
    EXPECT_NEAR(flight->GetPosition().y, 355.625f, 0.01);
    EXPECT_NEAR(flight->GetScale(), 0.8625f, 1e-4);
    EXPECT_GE(flight->GetParticleNumber(), 5); // its trail

    // Drawn: the burst an orange ring round its empty centre, the text gold, the shape green.
    std::vector<uint32_t> background(800 * 600, kDark);
    Kivo::MemoryImage frame(nullptr);
    frame.AssignBits(background.data(), 800, 600, true);
    {
        Kivo::Graphics g(&frame);
        window->Draw(&g);
    }
    const uint32_t* bits = frame.GetPixelBits();
    auto at = [&](int x, int y) { return bits[y * 800 + x]; };
    EXPECT_EQ(at(200, 150), kDark);
    std::set<int> sectors;
    for (int y = 100; y < 200; ++y)
        for (int x = 150; x < 250; ++x)
            if (at(x, y) != kDark)
                sectors.insert(int(std::floor((std::atan2(y - 150.f, x - 200.f) + 3.1416f) / 6.2832f * 12)));
    EXPECT_GE(sectors.size(), 10u);
    const KivoVector2 first = burst->GetParticle(0)->GetPosition();
    const uint32_t spark = at(int(first.x), int(first.y));
    EXPECT_GT((spark >> 16) & 0xFF, (spark & 0xFF) + 80); // tinted orange
    const uint32_t ink = at(400, int(points->GetPosition().y));
    EXPECT_GT((ink >> 16) & 0xFF, (ink & 0xFF) + 80);
    const uint32_t shape = at(int(flight->GetPosition().x) + 6, int(flight->GetPosition().y) + 6);
    EXPECT_GT((shape >> 8) & 0xFF, 150u);
    EXPECT_TRUE(qvtest::WriteOutputPicture("board_effects.png", bits, 800, 600, true));

    Run(1500);
    Run(20); // the window drops the widgets that left it
    EXPECT_TRUE(window->GetChildren().empty());
    EXPECT_EQ(qvtest::Messages(messages), "");
}

TEST_F(EffectsScriptTest, EmittersWithoutTheMachineStaySilent)
{
    // fx_set_lua never called: the effects still run out and leave, with nothing emitted.
    ASSERT_TRUE(
        lua.DoString("fx_sparkles(window, 50, 50, 10, 300) fx_shape_flight(window, 1, CColor(9, 9, 9), 0, 0, 9, 9)"));
    Run(100);
    EXPECT_EQ(Effect("fx_1")->GetParticleNumber(), 0);
    EXPECT_EQ(Effect("fx_2")->GetParticleNumber(), 0);
    Run(1000);
    Run(20);
    EXPECT_TRUE(window->GetChildren().empty());
    EXPECT_TRUE(messages.Records().empty());
}
