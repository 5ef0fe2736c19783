/*
 * Checks how CallLuaFunction passes native objects to a script. A shared_ptr argument gives the
 * script a share of ownership, which garbage collection releases. A raw pointer lets the script
 * write straight into the C++ object. An unregistered type is refused with one recorded luabind
 * exception.
 */
#include "framework/lua/CLua.h"
#include "framework/lua/LuaCall.h"

#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <luabind/class.hpp>

#include <memory>

namespace {

struct Piece {
    int x = 0;
};

struct PieceLua : zr::lua::CLua {
    void RegisterBindings(lua_State* L) override
    {
        // Naming std::shared_ptr<Piece> as the holder lets a shared_ptr argument keep its
        // ownership inside the script.
        luabind::module(L)[luabind::class_<Piece, std::shared_ptr<Piece>>("Piece").def_readwrite("x", &Piece::x)];
    }
};

} // namespace

TEST(LuaCall, NativeObjectsAndSharedPointers)
{
    PieceLua m;
    m.EnsureBindings();
    ASSERT_TRUE(m.DoString("function keep(shared, raw, n) kept = shared; raw.x = n; shared.x = n + 1 end\n"
                           "function drop() kept = nil; collectgarbage() end"));
    auto shared = std::make_shared<Piece>();
    Piece raw;
    plat::MessageRecorder rec;
    zr::lua::CallLuaFunction(m, "keep", shared, &raw, 4);
    EXPECT_TRUE(rec.Records().empty());
    EXPECT_EQ(raw.x, 4);
    EXPECT_EQ(shared->x, 5);
    EXPECT_EQ(shared.use_count(), 2); // the script holds a share
    // drop clears kept and then collects garbage, so the script's share is released before the
    // count is checked.
    zr::lua::CallLuaFunction(m, "drop");
    EXPECT_EQ(shared.use_count(), 1);

    // An object of a class the script side does not know cannot be passed: only the exception.
    struct Unknown { };
    Unknown u;
    zr::lua::CallLuaFunction(m, "keep", &u);
    ASSERT_EQ(rec.Records().size(), 1u);
    EXPECT_EQ(rec.Records()[0].caption, "Luabind Exception!");
    // The failed call leaves nothing on the Lua stack.
    EXPECT_EQ(lua_gettop(m.GetLuaState()), 0);
}
