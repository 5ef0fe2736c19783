// Who owns what a script makes. Every class a script can construct that native code holds by
// plain pointer can be handed to each adopting function that takes its kind: the native owner
// keeps it after the script lets go, and handing it over again, now that it has a native owner,
// is refused. The table of classes comes from the registration itself, so a class bound later
// without the adoptable constructor shows up here.
#include "FullGameTestSupport.h"

#include "common/LuaChunk.h"
#include "common/ShownMessages.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/CParticleWidget.h"
#include "game/board/CStripeArea.h"

#include <gtest/gtest.h>

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/luabind.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

struct Adopter {
    const char* function;
    const char* takes;   // the class of its argument
    const char* adopt;   // hands "made" over
    const char* again;   // the same object, now natively owned, handed over again
    const char* refusal; // part of the error of "again"; "" when it is taken without a second owner
    const char* check;   // after the script let go: the owner still holds it
};

const Adopter kAdopters[] = {
    {"AddWidget", "CBaseWidget", "holder:AddWidget(made)", "holder:AddWidget(holder:GetWidget('made'))",
     "AddWidget: the object already has an owner", "assert(holder:GetWidget('made'):GetId() == 'made')"},
    {"InsertStripe", "CStripe", "area:InsertStripe(made)", "area:InsertStripe(area:GetStripe(0))",
     "InsertStripe: the object already has an owner", "assert(area:GetStripe(0):GetId() == 'made')"},
    {"InsertHole", "CHole", "stripe:InsertHole(made)", "stripe:InsertHole(stripe:GetHole(0))",
     "InsertHole: the object already has an owner", "assert(stripe:GetHole(0):GetId() == 'made')"},
    {"AddParticleNode", "CParticleNode", "particles:AddParticleNode(made)",
     "particles:AddParticleNode(particles:GetParticleNode(0))", "AddParticleNode: the object already has an owner",
     "assert(particles:GetParticleNode(0):GetLifetime() == 1234)"},
    {"InsertParticle", "CParticleNode", "node:InsertParticle(made)", "node:InsertParticle(node:GetParticle(0))",
     "InsertParticle: the object already has an owner", "assert(node:GetParticle(0):GetLifetime() == 1234)"},
    // Actions cannot be read back: the node runs them.
    {"AddAction", "CParticleAction", "node:AddAction(made)", "node:AddAction(made)",
     "AddAction: the object already has an owner", "node:Start() node:Update(10)"},
    // A state the application holds becomes current again through its own share.
    {"ChangeState", "CAppState", "the_app:ChangeState(made)", "the_app:ChangeState(made)", "",
     "assert(root:GetWidget('made'):GetId() == 'made')"},
};

// How a script makes one object of each class. The particle nodes come from factories that took
// the classes' names.
const char kMakers[] = R"(
function lua_action_noop(node, dt) end
function init_and_start_game(game, player) end
local templates = CLoader(false)
templates:LoadFile("templates.xml")
local function v(x, y) return CFloatVector(x, y) end
local function node(n) n:SetLifetime(1234) return n end
local function widget(w) w:SetId("made") return w end
makers = {
    CBaseWidget = function() return widget(CBaseWidget("", 0)) end,
    CKivoWidgetAgent = function() local a = CKivoWidgetAgent(wm) a:ClearWidgetManager() return widget(a) end,
    CBaseWindow = function() return widget(CBaseWindow(CImage("PANEL"), "", 0)) end,
    CLuaWindow = function() return widget(CLuaWindow(nil, nil)) end,
    CButtonWidget = function() return widget(CButtonWidget(nil)) end,
    CCheckboxWidget = function() return widget(CCheckboxWidget(nil)) end,
    CEditWidget = function() return widget(CEditWidget(nil)) end,
    CImageWidget = function() return widget(CImageWidget("ICON", "", 0)) end,
    CLabelWidget = function() return widget(CLabelWidget(nil)) end,
    CHyperlinkWidget = function() return widget(CHyperlinkWidget(nil)) end,
    CSliderWidget = function() return widget(CSliderWidget(nil)) end,
    CListWidget = function() return widget(CListWidget(nil)) end,
    CScrollWidget = function() return widget(CScrollWidget(nil)) end,
    CFlashWidget = function() return widget(CFlashWidget("", "", 0)) end,
    CFlashHintWidget = function() return widget(CFlashHintWidget(nil)) end,
    CParticleWidget = function() return widget(CParticleWidget()) end,
    CLuaLayerWidget = function() return widget(CLuaLayerWidget("", 0)) end,
    CHole = function() return widget(CHole(1)) end,
    CStripe = function() return widget(CStripe(1)) end,
    CBonus = function() return widget(CBonus(500, 500, 2000, "b1")) end,
    CLoading = function() return widget(CLoading(templates:GetTemplate("loading_screen"), the_lua, 10, 10)) end,
    CGame = function() return widget(CGame(templates:GetTemplate("game_screen"), the_lua)) end,
    CMainMenu = function() return widget(CMainMenu(templates:GetTemplate("menu_screen"), the_lua)) end,
    CParticleNode = function() return node(CParticleNode()) end,
    CTextParticleNode = function() return node(CTextParticleNode("text", "SANS")) end,
    CShapeParticleNode = function() return node(CShapeParticleNode(1, CColor(1, 2, 3))) end,
    CMoveAction = function() return CMoveAction() end,
    CLineMoveAction = function() return CLineMoveAction(v(0, 0), v(1, 1)) end,
    CDieOnChildDiesAction = function() return CDieOnChildDiesAction() end,
    CLuaAction = function() return CLuaAction(the_lua, "lua_action_noop") end,
    CLuaStringAction = function() return CLuaStringAction(the_lua, "local x = 1") end,
    CBezierMoveAction = function() return CBezierMoveAction(v(0, 0), v(1, 0), v(1, 1), v(0, 1)) end,
    CShapeAmuletMoveAction = function() return CShapeAmuletMoveAction(v(0, 0), v(1, 0), v(1, 1), v(0, 1)) end,
    CFadeAction = function() return CFadeAction(0, 255) end,
    CCycleFadeAction = function() return CCycleFadeAction(10, 20) end,
    CScaleAction = function() return CScaleAction(1, 2) end,
    CChangeSizeAction = function() return CChangeSizeAction(v(1, 1), v(2, 2)) end,
    CColorAction = function() return CColorAction(CColor(1, 2, 3), CColor(4, 5, 6), 10) end,
    CRotateAction = function() return CRotateAction(1) end,
    CMaskMoveAction = function() return CMaskMoveAction(1) end,
    CSpiralMoveAction = function() return CSpiralMoveAction(v(0, 0), v(1, 1), 1, true) end,
}
)";

// Made by factories that took the class names, so the registry shows no constructor for them.
const std::set<std::string> kFactoryMade = {"CParticleNode", "CTextParticleNode", "CShapeParticleNode"};
// Held by shared pointer: a script's share and the native holders' shares, nothing to adopt.
const std::set<std::string> kSharedHolders = {"CShape", "CSwitchShape", "CFillShape"};
// Refused by the class itself, whoever owns it: the script keeps it.
const std::map<std::pair<std::string, std::string>, std::string> kClassRefusals = {
    {{"CKivoWidgetAgent", "AddWidget"}, "FORBIDDEN"},
};

bool DerivesFrom(const luabind::detail::class_rep* crep, const std::string& name)
{
    if (crep->name() && name == crep->name())
        return true;
    for (const auto& base : crep->bases())
        if (DerivesFrom(base, name))
            return true;
    return false;
}

// Whether the class registers a constructor of its own (one copied from a base does not count).
bool HasOwnConstructor(lua_State* L, const luabind::detail::class_rep* crep)
{
    crep->get_table(L);
    lua_getfield(L, -1, "__init");
    bool own = !lua_isnil(L, -1);
    for (const auto& base : crep->bases()) {
        base->get_table(L);
        lua_getfield(L, -1, "__init");
        own = own && !lua_rawequal(L, -1, -3);
        lua_pop(L, 2);
    }
    lua_pop(L, 2);
    return own;
}

// Each constructible class, plain-pointer held, with the adopting functions that take it.
std::map<std::string, std::vector<const Adopter*>> AdoptablePairs(lua_State* L)
{
    std::map<std::string, std::vector<const Adopter*>> pairs;
    for (const auto& entry : luabind::detail::class_registry::get_registry(L)->get_classes()) {
        const luabind::detail::class_rep* crep = entry.second;
        if (!crep->name() || !*crep->name() || kSharedHolders.count(crep->name()))
            continue;
        if (!HasOwnConstructor(L, crep) && !kFactoryMade.count(crep->name()))
            continue;
        for (const Adopter& a : kAdopters)
            if (DerivesFrom(crep, a.takes))
                pairs[crep->name()].push_back(&a);
    }
    return pairs;
}

class ScriptAdoptionTest : public qvtest::FullGameTest {
protected:
    // Fresh owners for one hand-over, reachable from the chunks.
    void MakeOwners()
    {
        holder = std::make_shared<zr::gui::CWidgetComposition>("holder", 0);
        area = std::make_shared<kx::CStripeArea>(nullptr);
        stripe = std::make_shared<kx::CStripe>(1);
        particles = std::make_shared<zr::gui::CParticleWidget>();
        node = std::make_shared<zr::graphics::CParticleNode>();
        luabind::object g = luabind::globals(L());
        g["holder"] = holder.get();
        g["area"] = area.get();
        g["stripe"] = stripe.get();
        g["particles"] = particles.get();
        g["node"] = node.get();
    }
    void DropOwners()
    {
        Run("holder = nil area = nil stripe = nil particles = nil node = nil made = nil collectgarbage()");
        app.ChangeState(nullptr);
        holder.reset();
        area.reset();
        stripe.reset();
        particles.reset();
        node.reset();
    }
    lua_State* L() { return app.GetLua().GetLuaState(); }
    std::string Run(const std::string& chunk) { return qvtest::RunLuaChunk(L(), chunk); }

    std::shared_ptr<zr::gui::CWidgetComposition> holder;
    std::shared_ptr<kx::CStripeArea> area;
    std::shared_ptr<kx::CStripe> stripe;
    std::shared_ptr<zr::gui::CParticleWidget> particles;
    std::shared_ptr<zr::graphics::CParticleNode> node;
};

} // namespace

TEST_F(ScriptAdoptionTest, EveryScriptMadeObjectIsAdoptedByEachFunctionTakingItsKind)
{
    luabind::object g = luabind::globals(L());
    g["the_app"] = static_cast<kx::CApplication*>(&app);
    g["root"] = app.GetRoot().get();
    g["the_lua"] = &app.GetLua();
    g["wm"] = app.GetWidgetManager();
    ASSERT_EQ(Run(kMakers), "");

    const auto pairs = AdoptablePairs(L());
    // The kinds themselves are there: the table is not empty by accident.
    for (const char* made : {"CBonus", "CStripe", "CHole", "CParticleNode", "CMoveAction", "CGame"})
        EXPECT_TRUE(pairs.count(made)) << made;
    size_t handed = 0;
    for (const auto& [cls, adopters] : pairs) {
        luabind::object maker = luabind::globals(L())["makers"][cls];
        if (luabind::type(maker) != LUA_TFUNCTION) {
            ADD_FAILURE() << cls << " can be made by scripts but has no row in the table";
            continue;
        }
        for (const Adopter* a : adopters) {
            SCOPED_TRACE(cls + " " + a->function);
            ++handed;
            MakeOwners();
            ASSERT_EQ(Run("made = makers." + cls + "()"), "");
            const auto refused = kClassRefusals.find({cls, a->function});
            const std::string adopted = Run(a->adopt);
            if (refused != kClassRefusals.end()) {
                EXPECT_NE(adopted.find(refused->second), std::string::npos) << adopted;
                EXPECT_EQ(Run("assert(made:GetId() == 'made')"), ""); // still the script's
                DropOwners();
                continue;
            }
            EXPECT_EQ(adopted, "");
            const std::string again = Run(a->again);
            if (*a->refusal)
                EXPECT_NE(again.find(a->refusal), std::string::npos) << again;
            else
                EXPECT_EQ(again, "");
            EXPECT_EQ(Run("made = nil collectgarbage() collectgarbage()"), "");
            EXPECT_EQ(Run(a->check), "");
            DropOwners();
        }
    }
    EXPECT_GE(handed, 48u); // every widget kind, the board pieces, the particles and the states
    EXPECT_EQ(qvtest::Messages(boxes), "");
}
