// The board's script API: who owns what a script hands over, the casts, and the callbacks that
// carry the picked shape and the pressed hole to the script and let it act on them.
#include "BoardTestSupport.h"
#include "common/LuaChunk.h"

#include "game/board/BoardApi.h"
#include "game/board/CCursor.h"
#include "game/board/CHole.h"
#include "game/board/CPipeline.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/CStripeArea.h"

#include "framework/lua/FrameworkApi.h"

#include <gtest/gtest.h>

#include <luabind/luabind.hpp>

#include <memory>
#include <string>

using namespace kx;

namespace {

class BoardLua : public qvtest::NotingLua {
public:
    BoardLua() : NotingLua("board api machine") { }
    // Scripts here need both sets at once: the framework's types, such as CColor, and the board's
    // classes, casts, cursor and PurgeShapes.
    void RegisterBindings(lua_State* L) override
    {
        zr::gui::RegisterFrameworkLuaBindings(L);
        luabind::module(
            L)[BoardCastLuaScope(), BoardLuaScope(), PurgeShapesLuaScope(), CursorCastLuaScope(), CursorLuaScope()];
    }
    // Runs the chunk; the error text when it fails, else "".
    std::string Run(const std::string& code) { return qvtest::RunLuaChunk(GetLuaState(), code); }
    // A full collection frees anything only a script still refers to. A check that passes after it
    // shows the C++ holder alone keeps the object alive.
    void Collect() { lua_gc(GetLuaState(), LUA_GCCOLLECT, 0); }
};

class BoardApiTest : public qvtest::BoardTest {
protected:
    BoardApiTest()
    {
        lua.Define("");
        // The sizes give each piece room for the presses below: the pipeline press at (4, 4) lands
        // inside its 100 by 20 rectangle, and the 8 by 8 hole sits inside the area's 100 by 40.
        area->Resize(100, 40);
        pipeline->Resize(100, 20);
        cursor->Resize(200, 200);
        // The globals hold plain pointers. The shared_ptr members keep owning the pieces, so a
        // script that drops a global frees nothing.
        luabind::globals(lua.GetLuaState())["area"] = area.get();
        luabind::globals(lua.GetLuaState())["pipeline"] = pipeline.get();
        luabind::globals(lua.GetLuaState())["cursor"] = cursor.get();
    }
    // Members are destroyed after this body, pieces before the Lua machine. Clearing the globals
    // and collecting first means no script value still points at a piece that is about to go.
    ~BoardApiTest() override { lua.Run("area = nil pipeline = nil cursor = nil collectgarbage()"); }

    BoardLua lua;
    std::shared_ptr<CStripeArea> area = std::make_shared<CStripeArea>(nullptr);
    std::shared_ptr<CPipeline> pipeline = std::make_shared<CPipeline>(nullptr);
    std::shared_ptr<CCursor> cursor = std::make_shared<CCursor>(nullptr);
};

TEST_F(BoardApiTest, WhatAScriptHandsOverLivesOnWithItsNewHolder)
{
    // Every object is made in the script and held only by locals that end with the chunk. Whatever
    // survives the Collect below is owned by the area or the pipeline.
    ASSERT_EQ(lua.Run("local shape = CShape(2, CColor(10, 20, 30, 255))\n"
                      "pipeline:AddShape(shape)\n"
                      "local stripe = CStripe(40)\n"
                      "local hole = CHole(1)\n"
                      "hole:Resize(8, 8)\n"
                      "stripe:InsertHole(hole)\n"
                      "stripe:Resize(100, 8)\n"
                      "area:InsertStripe(stripe)"),
              "");
    lua.Collect();
    ASSERT_EQ(pipeline->EnumShapes(), 1);
    EXPECT_EQ(pipeline->GetShape(0)->GetShapeID(), 2);
    EXPECT_EQ(pipeline->GetShape(0)->GetColor().mBlue, 30);
    ASSERT_EQ(area->EnumStripes(), 1u);
    ASSERT_EQ(area->GetStripe(0)->EnumHoles(), 1u);
    EXPECT_EQ(area->GetStripe(0)->GetHole(0)->GetShapeID(), 1);
    // Values the script reads back are references to the board's objects.
    EXPECT_EQ(lua.Run("assert(area:GetStripe(0):GetHole(0):GetShapeID() == 1)\n"
                      "assert(pipeline:GetShape(0):GetShapeID() == 2)\n"
                      "assert(pipeline:GetShapeNumber(pipeline:GetShape(0)) == 0)"),
              "");
}

TEST_F(BoardApiTest, ObjectsThatAlreadyHaveAnOwnerAreRefused)
{
    // Each case hands over, a second time, an object that already has a holder. The error text
    // names the call that refused it.
    struct Case {
        const char* name;
        const char* code;
        const char* error;
        unsigned stripesAfter; // what the area took before the refusal
    };
    // stripesAfter is 1 where the first InsertStripe succeeded before the second was refused. It
    // is 0 where the area never took anything.
    const Case cases[] = {
        {"a hole in two stripes", "local h = CHole(1) CStripe(1):InsertHole(h) CStripe(2):InsertHole(h)",
         "InsertHole: the object already has an owner", 0},
        {"a stripe in the area twice", "local s = CStripe(1) area:InsertStripe(s) area:InsertStripe(s)",
         "InsertStripe: the object already has an owner", 1},
        {"a stripe the area owns, taken from it", "area:InsertStripe(CStripe(1)) area:InsertStripe(area:GetStripe(0))",
         "InsertStripe: the object already has an owner", 1},
        {"a shape the cursor holds", "local s = CShape(1, CColor(1, 2, 3)) cursor:SetShape(s) pipeline:AddShape(s)",
         "AddShape: the shape already lies in another piece", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty pieces, so counts left by the previous case don't carry
        // over.
        area->Clear();
        pipeline->Clear();
        cursor->ClearShape();
        const std::string error = lua.Run(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // Objects from the failed chunk that nothing owns are freed before counting. This shows
        // the refusal left no half-kept object behind.
        lua.Collect();
        EXPECT_EQ(area->EnumStripes(), c.stripesAfter);
        // The pipeline stays empty in every case, including the shape the cursor holds, because
        // AddShape refuses it.
        EXPECT_EQ(pipeline->EnumShapes(), 0);
    }
}

TEST_F(BoardApiTest, CastsAnswerNilForOtherPieces)
{
    EXPECT_EQ(lua.Run("assert(ConvertToCStripeArea(pipeline) == nil)\n"
                      "assert(ConvertToCDiscard(area) == nil)\n"
                      "assert(ConvertToCCursor(area) == nil)\n"
                      "assert(ConvertToCPipeline(pipeline):EnumShapes() == 0)\n"
                      "assert(ConvertToCStripeArea(area):EnumStripes() == 0)\n"
                      "assert(ConvertToCCursor(cursor):GetShape() == nil)"),
              "");
}

TEST_F(BoardApiTest, PressesReachTheScriptWithThePieceTheyHit)
{
    // The machine is handed over as its CLua base, the type SetLua takes, so a script can pass it
    // to the pieces.
    luabind::globals(lua.GetLuaState())["the_lua"] = static_cast<zr::lua::CLua*>(&lua);
    // The pickup callback moves the shape from the pipeline to the cursor. The insert callback
    // puts the carried shape into a hole with a matching id and notes "empty" when nothing is
    // carried.
    lua.Define("function on_pickup_shape(p, s)\n"
               "  note('pick ' .. s:GetType() .. ' ' .. s:GetShapeID())\n"
               "  p:RemoveShape(s) s:OnPickupShape() cursor:SetShape(s)\n"
               "end\n"
               "function on_insert_shape_in_stripe(stripe, hole)\n"
               "  local s = cursor:GetShape()\n"
               "  if not s then note('empty') return end\n"
               "  if s:IsEqualID(hole:GetShapeID()) and hole:InsertShape(s) then cursor:ClearShape() note('in') end\n"
               "end");
    // The switch shape carries ids 1 and 2, and the hole wants 1. So IsEqualID in the callback
    // matches, and the noted id is the first one added.
    ASSERT_EQ(lua.Run("local s = CSwitchShape(100, CColor(255, 255, 255)) s:AddID(1) s:AddID(2)\n"
                      "pipeline:AddShape(s) pipeline:SetLua(the_lua)\n"
                      "local stripe = CStripe(0) stripe:SetLua(the_lua)\n"
                      "local hole = CHole(1) hole:Resize(8, 8) stripe:InsertHole(hole)\n"
                      "stripe:Resize(100, 8) stripe:GenerateImage() area:InsertStripe(stripe)"),
              "");
    lua.Collect();
    for (int i = 0; i < 100; ++i)
        pipeline->UpdateFrame(10); // the shape rides in from the right edge to x = 0
    // The press hits the shape, so the pipeline calls on_pickup_shape with itself and the shape.
    pipeline->MouseDown(4, 4, 0, 0);
    EXPECT_EQ(lua.Calls(), "pick CSwitchShape 1;");
    ASSERT_TRUE(cursor->GetShape());
    EXPECT_EQ(pipeline->EnumShapes(), 0);

    CStripe* stripe = area->GetStripe(0);
    const float y = stripe->GetRect().mY;
    // The stripe is pressed at its own y plus 4 so the point falls inside the hole. Both the press
    // and the release reach the script: the first inserts the shape ("in"), the second finds the
    // cursor empty.
    stripe->MouseDown(4, int(y) + 4, 0, 0);
    stripe->MouseUp(4, int(y) + 4, 0);
    EXPECT_EQ(lua.Calls(), "in;empty;");
    EXPECT_FALSE(stripe->GetHole(0)->Empty());
    EXPECT_FALSE(cursor->GetShape());
    // The script's reference to the machine is dropped before teardown.
    lua.Run("the_lua = nil");
}

TEST_F(BoardApiTest, HoleBonusIsNilUntilOneIsSet)
{
    EXPECT_EQ(lua.Run("local h = CHole(1)\n"
                      "assert(h:GetBonus() == nil)\n"
                      "h:SetBonus(CBonus(100, 100, 1000, 'star'))\n"
                      "assert(h:GetBonus():GetBonusID() == 'star')\n"
                      "assert(h:GetBonus():IsEnabled())\n"
                      "PurgeShapes()"),
              "");
}

} // namespace
