// Particles over the board: a shape particle shows the shape's own tinted picture, a mask move
// lands on the shape's mask, and a shape dropped into its hole sets off the effects script.
#include "game/progression/ParticleHooks.h"

#include "game/board/BoardApi.h"
#include "game/board/CHole.h"
#include "game/progression/EngineAndParticleApi.h"

#include "framework/gui/CWidgetComposition.h"
#include "framework/lua/FrameworkApi.h"
#include "framework/particles/CMaskMoveAction.h"
#include "framework/particles/CParticleWidget.h"
#include "framework/particles/CShapeParticleNode.h"
#include "framework/particles/ParticleGameHooks.h"

#include "game/board/BoardTestSupport.h"

#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <memory>

namespace {

class ParticleHooksTest : public qvtest::BoardTest {
protected:
    ParticleHooksTest() { kx::InstallParticleGameHooks(); }
    ~ParticleHooksTest() override
    {
        zr::graphics::SetShapePictureProvider(nullptr);
        zr::graphics::SetShapeMaskProvider(nullptr);
    }
};

} // namespace

TEST_F(ParticleHooksTest, ShapeParticlesShowTheShapesPicture)
{
    const Kivo::Color red(200, 40, 40);
    zr::graphics::CShapeParticleNode node(2, red);
    const auto* picture = dynamic_cast<const Kivo::MemoryImage*>(node.GetImage().GetImage());
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 8);
    EXPECT_EQ(picture->GetHeight(), 8);
    EXPECT_TRUE(Close(Pixel(picture, 1, 3), 0xFFC82828u)); // the left half, tinted
    EXPECT_EQ(Pixel(picture, 6, 3) >> 24, 0u);             // the right half stays clear

    // Ids the catalogue has no picture for show nothing.
    for (int id : {3, 99}) {
        zr::graphics::CShapeParticleNode none(id, red);
        EXPECT_EQ(none.GetImage().GetImage(), nullptr) << id;
    }
    EXPECT_EQ(Messages(), "");
}

TEST_F(ParticleHooksTest, MaskMovesLandOnTheShapesMask)
{
    auto node = std::make_shared<zr::graphics::CParticleNode>();
    node->AddAction(std::make_shared<zr::graphics::CMaskMoveAction>(1));
    node->SetEternal(true);
    node->Start();
    for (int i = 0; i < 40; ++i) {
        node->Update(10);
        const Kivo::KivoVector2 p = node->GetPosition();
        EXPECT_TRUE(p.x >= 2 && p.x < 6 && p.y >= 2 && p.y < 6) << p.x << ", " << p.y;
    }
}

namespace {

void ExpectAt(const zr::graphics::CParticleNode* node, float x, float y)
{
    EXPECT_FLOAT_EQ(node->GetPosition().x, x);
    EXPECT_FLOAT_EQ(node->GetPosition().y, y);
}

struct BoardFxLua : zr::lua::CLua {
    BoardFxLua() : CLua("general lua machine") { EnsureBindings(); }
    void RegisterBindings(lua_State* L) override
    {
        zr::gui::RegisterFrameworkLuaBindings(L);
        luabind::module(L)[kx::BoardLuaScope()];
        kx::RegisterEngineAndParticleLuaBindings(L);
    }
};

} // namespace

TEST_F(ParticleHooksTest, InsertedShapeSetsOffTheEffectsAtItsHole)
{
    BoardFxLua lua;
    lua.LoadScript(std::string(QV_TEST_DATA_DIR) + "/../../data/scripts/effects.lua");
    // The game window at (30, 20), a stripe at (40, 86) in it, the 60 x 60 hole at (60, 0) in that.
    auto window = std::make_shared<zr::gui::CWidgetComposition>("game");
    window->MoveTo(30, 20);
    auto stripe = std::make_shared<zr::gui::CWidgetComposition>("stripe");
    stripe->MoveTo(40, 86);
    window->AddWidget(stripe);
    auto hole = std::make_shared<kx::CHole>(1);
    hole->MoveTo(60, 0);
    hole->Resize(60, 60);
    stripe->AddWidget(hole);
    auto shape = std::make_shared<kx::CShape>(1, Kivo::Color(40, 200, 90));
    lua_State* L = lua.GetLuaState();
    luabind::globals(L)["machine"] = static_cast<zr::lua::CLua*>(&lua);
    luabind::globals(L)["window"] = window.get();
    luabind::globals(L)["hole"] = hole.get();
    luabind::globals(L)["shape"] = shape.get();
    ASSERT_TRUE(lua.DoString("fx_set_lua(machine) fx_on_insert(window, hole, shape, true, 10)")) << Messages();

    // Burst, points, sparkles and the flight: all from the hole's centre, in the window's
    // coordinates; the flying shape shows the catalogue's picture in the shape's colour.
    std::vector<zr::graphics::CParticleNode*> nodes;
    for (const char* id : {"fx_1", "fx_2", "fx_3", "fx_4"}) {
        auto widget = std::dynamic_pointer_cast<zr::gui::CParticleWidget>(window->GetWidget(id));
        ASSERT_NE(widget, nullptr) << id;
        nodes.push_back(widget->GetParticleNode(0));
    }
    ExpectAt(nodes[0]->GetParticle(0), 130, 116);
    ExpectAt(nodes[1], 130, 86);
    ExpectAt(nodes[2], 130, 116);
    ExpectAt(nodes[3], 130, 116);
    const auto* flying = dynamic_cast<const Kivo::MemoryImage*>(nodes[3]->GetImage().GetImage());
    ASSERT_NE(flying, nullptr);
    EXPECT_EQ(flying->GetWidth(), 8);
    EXPECT_TRUE(Close(Pixel(flying, 4, 4), 0xFF28C85Au));

    // Without a bonus: only the burst and the points.
    ASSERT_TRUE(lua.DoString("fx_on_insert(window, hole, shape, false, 10)"));
    EXPECT_NE(window->GetWidget("fx_6"), nullptr);
    EXPECT_EQ(window->GetWidget("fx_7"), nullptr);
    lua.DoString("window = nil hole = nil shape = nil collectgarbage()");
}
