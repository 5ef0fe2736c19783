#pragma once
// The persistence library "pluto": pluto.persist(permanents, value [, mode]) turns a graph of Lua
// values into a string and pluto.unpersist(permanents, string [, mode]) rebuilds it.
//
// Mode "data" (the default) is for anything read back from the per-user folder: plain values
// only (nil, booleans, numbers, strings and tables of them, without metatables), plus values the
// reader's own permanents give; the rest is refused with a message, and reading calls no function.
//
// Mode "full" takes the whole graph: metatables, userdata, coroutines that have not started or
// have ended, values rebuilt by a function, and Lua functions. The string never carries code: a
// function is written as a reference to its prototype in one of the game's script files (script
// name, path in the script's tree of functions, hash of the prototype) and rebuilt from that
// script as the Lua host loads it from the data folder, with its upvalues taken from the string
// except its environment (_ENV), which is always the reader's globals. Functions from string
// chunks, from scripts outside the data folder or with another environment are refused.
//
// Reading runs under ReadLimits in both modes: an instruction budget for the code that runs and
// a cap on the memory the state grows by.
struct lua_State;

namespace zr {
namespace lua {

// Registers the global table "pluto" with "persist" and "unpersist"; returns 1.
int OpenPersistenceLibrary(lua_State* state);

// Objects nested deeper than this are refused by both directions alike.
constexpr int kPersistMaxDepth = 1000;

} // namespace lua
} // namespace zr
