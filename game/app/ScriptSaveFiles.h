#pragma once
// The scripts' own part of a game save (the file beside the save, its path + ".lua") is written
// and read through these functions rather than Lua's io library, so that it is written the way
// every other file is (a temporary file renamed into place) and read as every per-user file is
// (plat::ReadPrivateFile: this user's regular file, no link, a bound on its size).
#include <lua.hpp>

#include <cstdint>
#include <string>

namespace kx {

// The largest file read_user_file reads.
constexpr uint64_t kMaxScriptSaveBytes = 16u << 20;

// A name relative to the per-user folder, or a full path that lies inside it (the form the save
// callbacks receive), as a full path; false for anything else (see UserFilePath).
bool ScriptFilePath(const std::string& name, std::string& fullPath);

// Lua globals write_user_file(name, bytes) -> bool, read_user_file(name) -> bytes or nil and
// user_file_exists(name) -> bool.
void RegisterScriptSaveFiles(lua_State* L);

} // namespace kx
