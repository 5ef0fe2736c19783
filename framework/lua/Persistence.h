#pragma once
// The persistence library "pluto": pluto.persist(permanents, value) turns a graph of Lua values
// into a string and pluto.unpersist(permanents, string) rebuilds it. The string never carries
// code: a Lua function is written as a reference to its prototype in one of the game's script
// files (script name, path in the script's tree of functions, hash of the prototype) and rebuilt
// from that script as the Lua host loads it from the data folder, with only its upvalues taken
// from the string. Functions from string chunks, or from scripts outside the data folder, are
// refused.
struct lua_State;

namespace zr {
namespace lua {

// Registers the global table "pluto" with "persist" and "unpersist"; returns 1.
int OpenPersistenceLibrary(lua_State* state);

// Objects nested deeper than this are refused by both directions alike.
constexpr int kPersistMaxDepth = 1000;

} // namespace lua
} // namespace zr
