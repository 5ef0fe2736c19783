#pragma once
// The persistence library "pluto": pluto.persist(permanents, value) turns a graph of Lua values
// into a string and pluto.unpersist(permanents, string) rebuilds it.
struct lua_State;

namespace zr {
namespace lua {

// Registers the global table "pluto" with "persist" and "unpersist"; returns 1.
int OpenPersistenceLibrary(lua_State* state);

// Objects nested deeper than this are refused by both directions alike.
constexpr int kPersistMaxDepth = 1000;

} // namespace lua
} // namespace zr
