// Script-driven particles: Lua actions and emitters call their functions through the guarded call
// with the right arguments, and scripts build particle trees through the particle script API.
#include "framework/particles/CLuaAction.h"
#include "framework/particles/CLuaEmitter.h"
#include "framework/particles/CLuaParamStringEmitter.h"
#include "framework/particles/CLuaStringAction.h"
#include "framework/particles/CParticleWidget.h"

#include "ParticleTestSupport.h"
#include "common/LuaCalls.h"

#include "framework/gui/CWidgetComposition.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zr::graphics;

namespace {

std::string Global(zr::lua::CLua& m, const char* expression)
{
    // The expression is wrapped in tostring so that numbers, booleans and nil all come back as
    // text. For example, "n" holding 401 reads back as "401".
    m.DoString(std::string("__probe = tostring(") + expression + ")");
    lua_State* L = m.GetLuaState();
    lua_getglobal(L, "__probe");
    std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
    // The pop leaves the Lua stack as it was. The stack-depth check after the failing actions
    // depends on this.
    lua_pop(L, 1);
    return s;
}

// Eternal keeps the node from dying when its lifetime runs out, so the tests can step it for as
// long as they need.
std::shared_ptr<CParticleNode> Running(std::shared_ptr<CParticleNode> n)
{
    n->SetEternal(true);
    n->Start();
    return n;
}

} // namespace

TEST(ParticleScript, LuaActionsCallWithNodeAndStep)
{
    qvtest::ParticleLua m;
    qvtest::DefineLuaNote(m.GetLuaState());
    ASSERT_TRUE(m.DoString("function act(node, dt) note(node:GetLifeCounter() .. '/' .. dt) end\n"
                           "function broken() error('boom') end"));
    auto node = Running(std::make_shared<CParticleNode>());
    auto action = std::make_shared<CLuaAction>(&m, "act");
    // If the start time applied, the action would not run in the first second, and the expected
    // calls below would be missing.
    action->StartActionTime(1000); // the timing does not apply to it
    node->AddAction(action);
    // A null machine and an empty function name make no calls, so only the first action shows up
    // in the notes.
    node->AddAction(std::make_shared<CLuaAction>(nullptr, "act"));
    node->AddAction(std::make_shared<CLuaAction>(&m, ""));
    qvtest::Step(*node, 2);
    node->Update(5);
    // Each Step tick is 10 ms, and the life counter already includes the current step when the
    // function runs. That gives 10/10 and 20/10, then 25/5 after the 5 ms update.
    EXPECT_EQ(qvtest::TakeLuaCalls(m.GetLuaState()), "10/10;20/10;25/5;");

    // A failing function is shown and the update goes on.
    plat::MessageRecorder rec;
    node->AddAction(std::make_shared<CLuaAction>(&m, "broken"));
    node->AddAction(std::make_shared<CLuaAction>(&m, "missing"));
    node->AddAction(std::make_shared<CLuaAction>(&m, "act"));
    // The broken and missing actions sit between two good ones. Both good ones still run, giving
    // two calls at life counter 35.
    node->Update(10);
    EXPECT_EQ(rec.Records().size(), 4u); // each failure: the exception, then the Lua message
    EXPECT_EQ(qvtest::TakeLuaCalls(m.GetLuaState()), "35/10;35/10;");
    // After four failures the stack must be empty, so no error value is left behind on it.
    EXPECT_EQ(lua_gettop(m.GetLuaState()), 0);
}

TEST(ParticleScript, LuaStringActionsRunWhenActive)
{
    qvtest::ParticleLua m;
    ASSERT_TRUE(m.DoString("n = 0"));
    auto node = Running(std::make_shared<CParticleNode>());
    auto once = std::make_shared<CLuaStringAction>(&m, "n = n + 1");
    once->OnceActionTime(20);
    node->AddAction(once);
    node->AddAction(std::make_shared<CLuaStringAction>(&m, "n = n + 100"));
    node->AddAction(std::make_shared<CLuaStringAction>(nullptr, "n = n + 1000"));
    qvtest::Step(*node, 4);
    // Over four 10 ms ticks, the once action adds 1 at 20 ms and the plain action adds 100 per
    // tick, for 401. The action without a machine adds nothing.
    EXPECT_EQ(Global(m, "n"), "401");
}

TEST(ParticleScript, EmittersCallOnScheduleAndStop)
{
    qvtest::ParticleLua m;
    ASSERT_TRUE(
        m.DoString("emitted = 0 function emit(node) emitted = emitted + 1; node:InsertParticle(CParticleNode()) end"));
    auto emitter = std::make_shared<CLuaEmitter>(&m, "emit", 30);
    auto node = Running(std::make_shared<CParticleNode>(emitter, true));
    // Two ticks bring the timer to 20 ms, which is still under the 30 ms period.
    qvtest::Step(*node, 2);
    EXPECT_EQ(Global(m, "emitted"), "0");
    qvtest::Step(*node, 1); // 30 ms: the first call, and the timer starts over
    EXPECT_EQ(Global(m, "emitted"), "1");
    EXPECT_EQ(emitter->GetTimer(), 0);
    // Three more ticks make another 30 ms and exactly one more call.
    qvtest::Step(*node, 3);
    EXPECT_EQ(Global(m, "emitted"), "2");
    // The new particles have lifetime 0: updated in the tick that made them, they are gone at its end.
    EXPECT_EQ(node->GetParticleNumber(), 0);

    // Stopped, the emitter keeps counting and calls nothing; started, it calls at once.
    emitter->Stop();
    qvtest::Step(*node, 5);
    EXPECT_EQ(Global(m, "emitted"), "2");
    // Five ticks while stopped add 50 ms to the timer.
    EXPECT_EQ(emitter->GetTimer(), 50);
    emitter->Start();
    // The timer (50 ms) is already past the period, so the first tick after Start calls the
    // function.
    qvtest::Step(*node, 1);
    EXPECT_EQ(Global(m, "emitted"), "3");

    // Period 0: every update of the node.
    auto every = Running(std::make_shared<CParticleNode>(std::make_shared<CLuaEmitter>(&m, "emit", 0), true));
    // With period 0 the emitter calls on each of the four ticks, taking the count from 3 to 7.
    qvtest::Step(*every, 4);
    EXPECT_EQ(Global(m, "emitted"), "7");
    // Its node stopped, an emitter's clock stands still.
    node->Stop();
    qvtest::Step(*node, 10);
    // The last call reset the timer to 0. Ten ticks on the stopped node leave it there.
    EXPECT_EQ(emitter->GetTimer(), 0);
}

TEST(ParticleScript, ParameterEmittersCallOnlyTheGeneralMachine)
{
    // Both machines define the same emit function, so any call that reaches the other machine
    // would show up in its own notes.
    qvtest::ParticleLua general("general lua machine");
    qvtest::ParticleLua other("other machine");
    for (auto* m : {&general, &other}) {
        qvtest::DefineLuaNote(m->GetLuaState());
        ASSERT_TRUE(m->DoString("function emit(node, p) note(node:GetParticleNumber() .. p) end"));
    }
    auto a = Running(
        std::make_shared<CParticleNode>(std::make_shared<CLuaParamStringEmitter>(&general, "emit", "spark", 20), true));
    auto b = Running(
        std::make_shared<CParticleNode>(std::make_shared<CLuaParamStringEmitter>(&other, "emit", "spark", 20), true));
    auto c = Running(
        std::make_shared<CParticleNode>(std::make_shared<CLuaParamStringEmitter>(&general, "emit", "", 20), true));
    // Four ticks at period 20 give node a two calls. Nothing is inserted, so the particle number
    // in the note stays 0.
    for (auto* n : {&a, &b, &c})
        qvtest::Step(**n, 4);
    // Node c has an empty parameter and makes no call, and node b's machine gets none either. Only
    // node a's two calls appear.
    EXPECT_EQ(qvtest::TakeLuaCalls(general.GetLuaState()), "0spark;0spark;");
    EXPECT_EQ(qvtest::TakeLuaCalls(other.GetLuaState()), "");
}

TEST(ParticleScript, ScriptsBuildAndHandOverTrees)
{
    qvtest::ParticleLua m;
    plat::MessageRecorder rec;
    zr::gui::CWidgetComposition window;
    auto widget = std::make_shared<zr::gui::CParticleWidget>("sparks", 1);
    window.AddWidget(widget);
    lua_State* L = m.GetLuaState();
    // The widget is bound as a raw pointer, while the test's shared_ptr keeps owning it.
    luabind::globals(L)["widget"] = widget.get();
    // If the script fails, the first recorded message is attached to the assertion.
    ASSERT_TRUE(m.DoString(R"(
        assert(type(CParticleNode) == 'function')
        local root = CParticleNode(CLuaEmitter(machine, 'noop', 100), false)
        root:SetLifetime(1000)
        root:SetPosition(CFloatVector(10, 20))
        root:SetSpeed(CFloatVector(100, 0))
        root:AddAction(CMoveAction())
        local fade = CFadeAction(255, 0)
        fade:StartActionTime(0) fade:EndActionTime(100)
        root:AddAction(fade)
        local child = CTextParticleNode()
        child:SetLifetime(50)
        root:InsertParticle(child)
        widget:AddParticleNode(root)
        widget:Start()
        local lost = CShapeParticleNode()   -- never adopted: Lua frees it
        lost = nil
        collectgarbage()
        same = ConvertToCParticleWidget(widget) ~= nil
    )")) << (rec.Records().empty() ? "" : rec.Records()[0].text);
    // A second collection proves that the nodes handed to the widget survive Lua's garbage
    // collector.
    m.DoString("collectgarbage()");
    EXPECT_EQ(Global(m, "same"), "true");
    CParticleNode* root = widget->GetParticleNode(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetParticleNumber(), 1);
    EXPECT_EQ(root->GetActionNumber(), 2);
    ASSERT_NE(root->GetEmitter(), nullptr);
    // After 50 ms the speed of 100 moves x from 10 to 15. The fade runs from 255 to 0 over 100 ms
    // and is halfway, giving 127.
    widget->Update(50);
    EXPECT_FLOAT_EQ(root->GetPosition().x, 15);
    EXPECT_EQ(root->GetColor().mAlpha, 127);

    // What is already owned cannot be handed over again: a script error, nothing owned twice.
    EXPECT_FALSE(m.DoString("widget:AddParticleNode(widget:GetParticleNode(0))"));
    // A node inserted into itself would be owned twice, so this also must fail.
    EXPECT_FALSE(m.DoString("widget:GetParticleNode(0):InsertParticle(widget:GetParticleNode(0))"));
    EXPECT_EQ(Global(m, "widget:GetParticleNode(1)"), "nil");
    EXPECT_EQ(widget->GetParticleNodeNumber(), 1);
}

TEST(ParticleScript, VectorsOperateAsScriptsExpect)
{
    qvtest::ParticleLua m;
    EXPECT_EQ(Global(m, "(CFloatVector(1, -2) * 2).y"), "-4");
    EXPECT_EQ(Global(m, "(CFloatVector(1, 2) + CFloatVector(3, 4)).x"), "4");
    EXPECT_EQ(Global(m, "(CFloatVector(1, 2) - CFloatVector(3, 5)).y"), "-3");
    EXPECT_EQ(Global(m, "(CFloatVector(6, 2) / 2).x"), "3");
    EXPECT_EQ(Global(m, "(-CFloatVector(6, 2)).x"), "-6");
    // The 3-4 vector has length 5. The dot product is 1·3 + 2·4 = 11.
    EXPECT_EQ(Global(m, "CFloatVector(3, 4):Magnitude()"), "5");
    EXPECT_EQ(Global(m, "CFloatVector(1, 2):Dot(CFloatVector(3, 4))"), "11");
    // The perpendicular of (1, 2) is (-2, 1).
    EXPECT_EQ(Global(m, "CFloatVector(1, 2):Perp().x"), "-2");
    // A zero vector normalizes to zero rather than producing non-numbers.
    EXPECT_EQ(Global(m, "CFloatVector(0, 0):Normalize().x"), "0");
    plat::MessageRecorder rec;
    // The recorder takes the error message, so the failing script only shows up as a false result.
    EXPECT_FALSE(m.DoString("v = 2 * CFloatVector(1, 1)")); // a number on the left matches no form
}

TEST(ParticleScript, ScriptMadeWidgetsBelongToTheWindowTheyJoin)
{
    qvtest::ParticleLua m;
    plat::MessageRecorder rec;
    auto window = std::make_shared<zr::gui::CWidgetComposition>("board");
    // The window is bound as a raw pointer. The test's shared_ptr keeps it alive for the whole
    // test.
    luabind::globals(m.GetLuaState())["window"] = window.get();
    ASSERT_TRUE(m.DoString(R"(
        local fx = CParticleWidget('fx', 5)
        local spark = CParticleNode()
        spark:SetLifetime(15)
        fx:AddParticleNode(spark)
        fx:Start()
        window:AddWidget(fx)
        fx = nil
        collectgarbage()
    )")) << (rec.Records().empty() ? "" : rec.Records()[0].text);
    // The script's own reference was dropped and collected. The widget must still be found by its
    // name afterwards.
    m.DoString("collectgarbage()");
    auto fx = std::dynamic_pointer_cast<zr::gui::CParticleWidget>(window->GetWidget("fx"));
    ASSERT_NE(fx, nullptr); // the window's now, not freed with the script's value
    // A widget already in the window cannot be added a second time.
    EXPECT_FALSE(m.DoString("window:AddWidget(window:GetWidget('fx'))"));
    window->Update(10);
    EXPECT_EQ(fx->GetParent(), window.get());
    // The spark's 15 ms lifetime ends in this second 10 ms update. The widget, now empty, detaches
    // from the window.
    window->Update(10); // its one spark died: the widget leaves
    EXPECT_EQ(fx->GetParent(), nullptr);
}
