#include "framework/lua/CLuaWindow.h"
#include "framework/gui/CKivoWidgetAgent.h"

#include "framework/gui/GuiTestSupport.h"
#include "framework/gui/ProbeWidget.h"
#include "common/LuaCalls.h"

#include "framework/gui/CFileChangesMonitor.h"
#include "framework/lua/CLua.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/class.hpp>
#include <luabind/luabind.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

using namespace zr::gui;

namespace {

// Widgets of this kind report their template's "action" to their parent when released.
class ActionProbe : public CBaseWidget {
public:
    explicit ActionProbe(const CLoader::CTemplate* t)
    {
        LoadFromTemplate(t);
        action = t->GetAttribute("action");
    }
    void MouseUp(int, int, int) override
    {
        if (GetParent())
            GetParent()->OnAction(action, this);
    }
    void KeyDown(int key, int) override { sKeys += GetId() + ":" + std::to_string(key) + " "; }
    std::string action;
    static inline std::string sKeys;
};
CCreatorRegistrar gActionProbe(&CreateWidget<ActionProbe>, "action_probe");

// A machine that knows enough of the widget classes to receive them.
class WindowLua : public zr::lua::CLua {
public:
    WindowLua() : CLua("window test machine")
    {
        EnsureBindings();
        qvtest::DefineLuaNote(GetLuaState());
        DoString("function on_init(w, a, s) note(a .. ':' .. w:GetId() .. ':' .. tostring(s)) end\n"
                 "function on_ok(w, a, s) note('replaced') end\n"
                 "function on_ok2(w, a, s) note('ok:' .. w:GetId() .. ':' .. a .. ':' .. s:GetId()) end\n"
                 "function on_empty(w, a, s) note('empty:' .. a) end\n"
                 "function on_any(w, a, s) note('any:' .. a .. ':' .. (s and s:GetId() or 'nil')) end\n"
                 "function on_update(w, ms) note('update:' .. ms) end\n"
                 "function on_key(w, key, mods) note('key:' .. key .. ':' .. mods) end\n"
                 "function broken(w, a, s) error('broken handler') end\n"
                 "function answer(w, a, s) w:ReturnResult(42) end\n");
    }
    void RegisterBindings(lua_State* L) override
    {
        using namespace luabind;
        module(
            L)[class_<CBaseWidget>("CBaseWidget").def("GetId", &CBaseWidget::GetId),
               class_<CWidgetComposition, CBaseWidget>("CWidgetComposition"),
               class_<CBaseWindow, CWidgetComposition>("CBaseWindow").def("ReturnResult", &CBaseWindow::ReturnResult),
               class_<CLuaWindow, CBaseWindow>("CLuaWindow")];
    }
    // The calls noted since the last look.
    std::string Calls() { return qvtest::TakeLuaCalls(GetLuaState()); }
};

class LuaWindowTest : public qvtest::GuiTest {
protected:
    void Load(const std::string& xml)
    {
        files.Write("w.xml", xml);
        loader.LoadFile(files.File("w.xml"));
    }
    void Release(const std::string& id)
    {
        auto w = window->GetWidget(id);
        ASSERT_NE(w, nullptr) << id;
        w->MouseUp(0, 0, 0);
    }

    WindowLua lua;
    CLoader loader;
    CKivoWidgetAgent agent{app.GetWidgetManager()};
    std::shared_ptr<CLuaWindow> window;
};

} // namespace

TEST_F(LuaWindowTest, ActionsReachTheTemplatesHandlers)
{
    Load("<T><dialog lua='window test machine' id='dlg' update='on_update' generic_handler='on_any' "
         "on_key_handler='on_key'>"
         "<action_probe id='ok' action='pressed'/><action_probe id='' action='pressed'/>"
         "<action_probe id='other' action='pressed'/><action_probe id='bomb' action='explode'/>"
         "<handler action='pressed' widget_id='ok' function='on_ok'/>"
         "<handler action='pressed' widget_id='ok' function='on_ok2'/>"
         "<handler action='load_template' function='on_init'/><handler action='init' function='on_init'/>"
         "<handler action='pressed' function='on_empty'/>"
         "<handler action='explode' widget_id='bomb' function='broken'/></dialog></T>");
    window = std::make_shared<CLuaWindow>(loader.GetTemplate("dialog"), nullptr);
    EXPECT_EQ(window->GetLua(), &lua);
    EXPECT_EQ(window->GetTypeId(), "CLuaWindow");
    EXPECT_EQ(lua.Calls(), "load_template:dlg:nil;init:dlg:nil;");
    agent.AddWidget(window);
    EXPECT_EQ(lua.Calls(), "any:on_add:nil;");

    // One function per action: the second handler for "ok" replaced the first; a handler
    // with an empty id takes widgets without id; others go to the generic handler.
    Release("ok");
    Release("");
    Release("other");
    EXPECT_EQ(lua.Calls(), "ok:dlg:pressed:ok;empty:pressed;any:pressed:other;");

    // A failing handler shows the Lua error once, and the window goes on.
    plat::MessageRecorder boxes;
    Release("bomb");
    int luaErrors = 0;
    for (const auto& r : boxes.Records())
        luaErrors += r.caption == "Lua Error!";
    EXPECT_EQ(luaErrors, 1);
    EXPECT_NE(boxes.Records().back().text.find("broken handler"), std::string::npos);
    Release("ok");
    EXPECT_EQ(lua.Calls(), "ok:dlg:pressed:ok;");

    // Each engine update gives the handler 10; keys reach the children first, then the handler.
    app.UpdateFrame();
    EXPECT_EQ(lua.Calls(), "update:10;");
    ActionProbe::sKeys.clear();
    app.GetWidgetManager()->keyDown[0x10] = true;
    app.GetWidgetManager()->InputKeyDown(65);
    EXPECT_EQ(ActionProbe::sKeys, "bomb:65 other:65 :65 ok:65 ");
    EXPECT_EQ(lua.Calls(), "key:65:4;");
    // A disabled window still calls its update handler.
    window->Disable(true);
    app.UpdateFrame();
    EXPECT_EQ(lua.Calls(), "update:10;");
    // Removed from the tree: "on_remove" before the link goes.
    agent.RemoveWidget(window);
    EXPECT_EQ(lua.Calls(), "any:on_remove:nil;");
    EXPECT_TRUE(boxes.Records().size() >= 1u);
}

TEST_F(LuaWindowTest, HandlersSetByScriptsAndWindowsWithoutMachine)
{
    Load("<T><silent lua='no such machine' generic_handler='on_any'><action_probe id='x' action='a'/></silent>"
         "<base><handler action='a' widget_id='x' function='on_ok2'/></base>"
         "<derived inherite='base' lua='window test machine'><action_probe id='x' action='a'/></derived></T>");
    window = std::make_shared<CLuaWindow>(loader.GetTemplate("silent"), &lua);
    EXPECT_EQ(window->GetLua(), nullptr); // an unknown id names no machine
    Release("x");
    EXPECT_EQ(lua.Calls(), "");

    // Handlers of an inherited template count too.
    window = std::make_shared<CLuaWindow>(loader.GetTemplate("derived"), nullptr);
    Release("x");
    EXPECT_EQ(lua.Calls(), "ok::a:x;");
    window->SetActionHandler("on_empty", "x", "a");
    window->SetActionHandler("on_any", "y", "a");
    EXPECT_EQ(window->GetActionHandlers().at("a").size(), 2u);
    Release("x");
    window->SetGenericActionHandler("on_any");
    window->OnAction("b", nullptr);
    window->SetUpdateHandler("on_update");
    window->Update(10);
    EXPECT_EQ(lua.Calls(), "empty:a;any:b:nil;update:10;");

    // A window made in code, answering from a script.
    CLuaWindow coded(&lua, CImage(), "coded", 0);
    coded.SetGenericActionHandler("answer");
    coded.OnAction("anything", &coded);
    EXPECT_EQ(coded.GetResult(), 42);
}

namespace {

// Counts rebuilds, and can ask its loader for changes from inside one.
class CountingWindow : public CLuaWindow {
public:
    CountingWindow(const CLoader::CTemplate* t, CLoader* loader) : CLuaWindow(t, nullptr), mLoader(loader) { }
    void LoadFromTemplate(const CLoader::CTemplate* t) override
    {
        CLuaWindow::LoadFromTemplate(t);
        ++rebuilds;
        if (askAgain)
            mLoader->UpdateFileChanges();
    }
    int rebuilds = 0;
    bool askAgain = false;

private:
    CLoader* mLoader;
};

struct FastWatch {
    FastWatch() { CFileChangesMonitor::SetPollInterval(20); }
    ~FastWatch() { CFileChangesMonitor::SetPollInterval(1000); }
};

} // namespace

TEST_F(LuaWindowTest, EditedTemplatesRebuildTheirWindows)
{
    FastWatch fast;
    CLoader watching(true);
    auto write = [&](const std::string& oneKid, int twoX) {
        files.Write("w.xml",
                    "<T><one lua='window test machine' x='1'><" + oneKid +
                        " id='kid'/><handler action='load_template' function='on_init'/></one>"
                        "<two x='" +
                        std::to_string(twoX) + "'/><three/></T>");
    };
    write("action_probe", 10);
    watching.LoadFile(files.File("w.xml"));
    auto one = std::make_shared<CountingWindow>(watching.GetTemplate("one"), &watching);
    auto two = std::make_shared<CountingWindow>(watching.GetTemplate("two"), &watching);
    auto gone = std::make_shared<CountingWindow>(watching.GetTemplate("three"), &watching);
    EXPECT_EQ(lua.Calls(), "load_template::nil;");
    gone.reset(); // a destroyed window leaves the registration

    // Writes the file until a reload rebuilt the second window (a rewrite of the same size in
    // the same tick of the file system's clock looks like the file as loaded).
    auto reloadUntilTwoIs = [&](const std::function<void()>& rewrite, float x) {
        for (int i = 0; i < 200 && two->GetRect().mX != x; ++i) {
            rewrite();
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            watching.UpdateFileChanges();
        }
        ASSERT_EQ(two->GetRect().mX, x);
    };

    // Only a child's tag changed in "one": the same reload rebuilds "two" but not "one".
    one->MoveTo(50, 50);
    reloadUntilTwoIs([&] { write("image_widget", 20); }, 20);
    EXPECT_EQ(one->rebuilds, 0);
    EXPECT_EQ(two->rebuilds, 1);
    EXPECT_EQ(one->GetRect().mX, 50);

    // An attribute of "one" changes: it is built again from the new template. A reload asked
    // for from inside a rebuild waits for the current pass to end.
    one->askAgain = true;
    reloadUntilTwoIs(
        [&] {
            files.Write("w.xml",
                        "<T><one lua='window test machine' x='3'><action_probe id='fresh'/>"
                        "<handler action='load_template' function='on_init'/></one><two x='30'/><three/></T>");
        },
        30);
    EXPECT_EQ(one->rebuilds, 1);
    EXPECT_EQ(one->GetRect().mX, 3);
    EXPECT_EQ(one->GetWidget("kid"), nullptr);
    EXPECT_NE(one->GetWidget("fresh"), nullptr);
    EXPECT_EQ(lua.Calls(), "load_template::nil;");
}

TEST_F(LuaWindowTest, WindowsOutliveTheirLoader)
{
    auto loaderGone = std::make_unique<CLoader>(true);
    files.Write("w.xml", "<T><one/></T>");
    loaderGone->LoadFile(files.File("w.xml"));
    auto w = std::make_shared<CLuaWindow>(loaderGone->GetTemplate("one"), &lua);
    loaderGone.reset();
    w.reset(); // must not reach the loader
}
