#pragma once
// The game application in a test: scratch working and per-user folders, an exit that throws,
// the script API registered in its general Lua machine, a root on its widget manager, and
// helpers to run Lua in that machine and read its globals.
#include "engine/app/AppTestSupport.h"
#include "game/GameTestSupport.h"

#include "framework/gui/CBaseWindow.h"
#include "framework/gui/CCursorManager.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/gui/ResourceAccess.h"
#include "framework/lua/CLua.h"
#include "game/app/CApplication.h"
#include "game/app/LuaBindings.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/CRecords.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <lua.hpp>
#include <luabind/luabind.hpp>

#include <string>

namespace qvtest {

// The script API as the game registers it.
inline void RegisterGameScriptApi(lua_State* L)
{
    kx::RegisterLuaBindings(L);
}

class TestGameApp : public kx::CApplication {
public:
    TestGameApp()
    {
        mExitFunction = [](int code) { throw ExitCalled{code}; };
        SetScreenSize(800, 600);
        mLua.EnsureBindings();
        RegisterGameScriptApi(mLua.GetLuaState());
    }

    using CApplication::CreateRoot;
    using CApplication::mShutdownSuppressed;
    using CApplication::SetHasFocus;

    // What the loading thread's end does for the game's hooks.
    void MarkLoaded()
    {
        mScriptsStarted = true;
        SetLoadingThreadCompleted(true);
    }
    // A loading thread that ended with an error: the scripts never started.
    void MarkLoadingFailed() { SetLoadingThreadCompleted(true); }
    bool IsShutDown() const { return IsShuttingDown(); }

    bool Lua(const std::string& code) { return mLua.DoString(code); }
    std::string Global(const std::string& name)
    {
        lua_State* L = mLua.GetLuaState();
        lua_getglobal(L, name.c_str());
        const char* text = lua_tostring(L, -1);
        std::string s = text ? text : "nil";
        lua_pop(L, 1);
        return s;
    }
};

// Every test starts with no profiles. The process's string table, should this test make it,
// has the texts the score tables ask for.
class GameAppTest : public ::testing::Test {
protected:
    GameAppTest()
    {
        ::mkdir("properties", 0755);
        folders.Write("properties/strings.xml", R"(<data><string id="98" text="Nobody"/></data>)");
        ResetProfiles();
        zr::gui::g_ResourceManager = app.GetResourceManager();
        zr::gui::CCursorManager::Instance().SetApplication(&app);
        app.CreateRoot();
    }
    ~GameAppTest() override
    {
        ResetProfiles();
        zr::gui::g_ResourceManager = nullptr;
        zr::gui::CCursorManager::Instance().SetApplication(nullptr);
    }
    static void ResetProfiles()
    {
        kx::CProfileManager empty;
        kx::CProfileManager::Instance().Swap(empty);
    }

    UserFolders user;
    GameFolders folders;
    TestGameApp app;
};

} // namespace qvtest
