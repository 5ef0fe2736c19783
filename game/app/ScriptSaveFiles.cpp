/*
 * Provides three Lua globals. Each resolves a script-given name with ScriptFilePath, then writes
 * atomically, reads with a size bound, or looks the file up.
 */
#include "game/app/ScriptSaveFiles.h"

#include "engine/core/Paths.h"
#include "game/core/UserFiles.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"

namespace kx {
namespace {

int WriteUserFile(lua_State* L)
{
    // Arguments are checked before any C++ object exists: a Lua error unwinds past this frame.
    const char* name = luaL_checkstring(L, 1);
    size_t size = 0;
    // The length comes back with the bytes, so a string containing zero bytes is written whole.
    const char* bytes = luaL_checklstring(L, 2, &size);
    std::string path;
    // A name that does not resolve writes nothing and gives false.
    lua_pushboolean(L, ScriptFilePath(name, path) && plat::WriteFileAtomically(path, bytes, size, SaveGroupFor(path)));
    return 1;
}

int ReadUserFile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    std::string path, bytes;
    // Failing to resolve the name or to read the file gives a single nil with no reason.
    if (!ScriptFilePath(name, path) || !plat::ReadPrivateFile(path, bytes, kMaxScriptSaveBytes)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

// true or false; nil and why when the disk refused to tell (a save may well be there).
int UserFileExists(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    std::string path;
    plat::FileStatus status;
    switch (ScriptFilePath(name, path) ? plat::LookFor(path, &status) : plat::Presence::Absent) {
    case plat::Presence::Absent: lua_pushboolean(L, false); return 1;
    // A folder at that path answers false; any other kind of entry counts as present.
    case plat::Presence::Present: lua_pushboolean(L, status.kind != plat::EntryKind::Folder); return 1;
    case plat::Presence::Unknown: break;
    }
    lua_pushnil(L);
    lua_pushstring(L, ("the disk refused to tell whether " + path + " is there").c_str());
    return 2;
}

} // namespace

bool ScriptFilePath(const std::string& name, std::string& fullPath)
{
    const std::string folder = Kivo::GetAppDataDirectory();
    // With the folder "D:\Kx\", the name "D:\Kx\slot1.lua" reaches UserFilePath as "slot1.lua". A
    // name equal to the folder itself is not stripped, because it must be longer.
    if (!folder.empty() && name.size() > folder.size() && name.compare(0, folder.size(), folder) == 0)
        return UserFilePath(name.substr(folder.size()), fullPath);
    return UserFilePath(name, fullPath);
}

void RegisterScriptSaveFiles(lua_State* L)
{
    lua_register(L, "write_user_file", WriteUserFile);
    lua_register(L, "read_user_file", ReadUserFile);
    lua_register(L, "user_file_exists", UserFileExists);
}

} // namespace kx
