// The whole script API as the game registers it, driven by one script: every registered class,
// member and global function is called at least once from a table of calls, and calls with
// wrong arguments end in Lua errors, never in a crash. The widgets come from small templates
// naming every keyword, framework and game alike.
#include "FullGameTestSupport.h"

#include "common/LuaChunk.h"
#include "common/ShownMessages.h"

#include <gtest/gtest.h>

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/luabind.hpp>
#include <luabind/make_function.hpp>

#include <set>
#include <string>

namespace {

// Every name the registration put into the state: each class (also those whose global a
// function took over), each member a class registers itself (inherited ones belong to the base,
// re-registered ones to both), and each global function.
std::set<std::string> RegisteredNames(lua_State* L)
{
    std::set<std::string> names;
    const auto& classes = luabind::detail::class_registry::get_registry(L)->get_classes();
    for (const auto& entry : classes) {
        const luabind::detail::class_rep* crep = entry.second;
        if (!crep->name() || !*crep->name())
            continue;
        names.insert(crep->name());
        crep->get_table(L);
        lua_pushnil(L);
        while (lua_next(L, -2)) {
            if (lua_type(L, -2) == LUA_TSTRING) {
                const std::string member = lua_tostring(L, -2);
                bool inherited = false;
                for (const luabind::detail::class_rep* base : crep->bases()) {
                    base->get_table(L);
                    lua_getfield(L, -1, member.c_str());
                    inherited = inherited || lua_rawequal(L, -1, -3);
                    lua_pop(L, 2);
                }
                if (!inherited && member.compare(0, 2, "__") != 0)
                    names.insert(std::string(crep->name()) + ":" + member);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && luabind::detail::is_luabind_function(L, -1))
            names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return names;
}

using ScriptApiCoverageTest = qvtest::FullGameTest;

const std::string kScript = std::string(QV_TEST_DATA_DIR) + "/scripts/script_api.lua";

} // namespace

TEST_F(ScriptApiCoverageTest, EveryRegisteredNameIsCalledAndWrongArgumentsAreLuaErrors)
{
    zr::lua::CLua& lua = app.GetLua();
    lua_State* L = lua.GetLuaState();
    qvtest::OpenTestLoadString(L); // the script compiles its calls with wrong arguments
    lua.LoadScript(kScript);
    luabind::object env = luabind::newtable(L);
    env["app"] = static_cast<kx::CApplication*>(&app);
    // The engine's own view of the application: its registration, not the game's override.
    env["engine"] = static_cast<Kivo::KivoAppBase*>(&app);
    env["root"] = app.GetRoot().get();
    env["lua"] = &lua;
    env["wm"] = app.GetWidgetManager();
    env["resources"] = app.GetResourceManager();
    env["templates"] = std::string("templates.xml");
    env["helper"] = std::string("helper.lua");
    env["config"] = std::string("levels.xml");
    luabind::object failures = zr::lua::CallLuaFunctionResult(lua, "run", env);
    // The one box: the amulet table read a second time.
    EXPECT_EQ(qvtest::Messages(boxes), "Message: Duplicates in amulets.xml!\n");
    ASSERT_EQ(luabind::type(failures), LUA_TTABLE);
    for (luabind::iterator it(failures), end; it != end; ++it)
        ADD_FAILURE() << luabind::object_cast<std::string>(*it);

    // Every name the registration made is a row of the script's table.
    luabind::object covered = luabind::globals(L)["covered"];
    ASSERT_EQ(luabind::type(covered), LUA_TTABLE);
    const std::set<std::string> registered = RegisteredNames(L);
    EXPECT_GT(registered.size(), 500u);
    for (const std::string& name : registered) {
        // Members are rows "Class:Member", or "Class.name" for properties.
        std::string dotted = name;
        if (dotted.find(':') != std::string::npos)
            dotted[dotted.find(':')] = '.';
        bool found = luabind::type(covered[name]) != LUA_TNIL || luabind::type(covered[dotted]) != LUA_TNIL;
        // A class is covered by any row of its own.
        for (luabind::iterator it(covered), end; !found && it != end; ++it) {
            const std::string row = luabind::object_cast<std::string>(it.key());
            found =
                row.compare(0, name.size() + 1, name + ":") == 0 || row.compare(0, name.size() + 1, name + ".") == 0;
        }
        EXPECT_TRUE(found) << name << " is registered but no row of the script calls it";
    }
}
