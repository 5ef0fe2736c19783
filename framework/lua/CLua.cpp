/*
 * A Lua machine with an optional id that is kept in a map shared by the whole process, a
 * restricted state built on a counting allocator, and script files and strings run as protected
 * calls. The constructor adds the id to the map before it builds the state, and takes it out again
 * if the build fails. The destructor closes the state and removes the map entry only while that
 * entry still points at this machine. Failures go through ReportLuaError or ReportCallError, which
 * set mErrorBase for HandleError and then cut the stack back to where the call began. Loading a
 * save runs only the script names that IsSavedScriptName accepts.
 */
#include "framework/lua/CLua.h"

#include "framework/lua/LuaCompat.h"
#include "framework/lua/ReadLimits.h"
#include "framework/lua/ScriptFile.h"
#include "framework/serialization/ArchiveExport.h"
#include "platform/ui/MessageSink.h"

#include <lua.hpp>
#include <luabind/open.hpp>

#include <boost/format.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <vector>

namespace zr {
namespace lua {
namespace {

// A static inside a function, so the map exists before the first machine is built, whatever order
// static objects are created in; it points at machines it does not own.
std::map<std::string, CLua*>& Registry()
{
    static std::map<std::string, CLua*> registry;
    return registry;
}

// Lua calls this on an error outside any protected call, with the error value on top; after it
// returns, Lua aborts the process.
int Panic(lua_State* L)
{
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", lua_tostring(L, -1));
    return 0;
}

// Of os, only the clock and the date: nothing that reaches files, processes or the environment.
void OpenClockAndDate(lua_State* L)
{
    // The call leaves the os table on the stack without making it a global; the new table goes
    // above it and gets the four functions copied from it by name.
    lua_pushcfunction(L, luaopen_os);
    lua_call(L, 0, 1); // the whole library, filed nowhere
    lua_newtable(L);
    for (const char* name : {"clock", "date", "time", "difftime"}) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    // Publishes the new table as the global os and pops it; the pop that follows drops the full
    // library table.
    lua_setglobal(L, LUA_OSLIBNAME);
    lua_pop(L, 1);
}

} // namespace

CLua::CLua(const std::string& id, bool watch)
    : mId(id), mWatch(watch), mMonitor(std::make_unique<gui::CFileChangesMonitor>()),
      mMemory(std::make_unique<MemoryAccount>())
{
    // An empty id is never added to the map, so any number of machines without an id may exist.
    if (!mId.empty()) {
        if (Registry().count(mId))
            throw std::runtime_error(
                (boost::format("Creating zr::lua::CLua with non-unique id - \"%1%\"") % mId).str());
        Registry()[mId] = this;
    }
    // A constructor that throws never reaches the destructor, so the id added above must be taken
    // out here before the exception goes on.
    try {
        ResetState();
    } catch (...) {
        if (!mId.empty())
            Registry().erase(mId);
        throw;
    }
}

CLua::~CLua()
{
    CloseState();
    if (!mId.empty()) {
        auto it = Registry().find(mId);
        // The entry is removed only when it still points at this machine, so another machine's
        // entry under the same id is kept.
        if (it != Registry().end() && it->second == this)
            Registry().erase(it);
    }
    mMonitor.reset();
}

// Registers nothing by default; EnsureBindings calls it once for each new state.
void CLua::RegisterBindings(lua_State*) { }

void CLua::HandleError(lua_State* state, const std::exception* error)
{
    if (error)
        plat::ShowMessage("Luabind Exception!", error->what(), plat::kMbOk);
    // The top is read as an error message only when the stack is higher than mErrorBase; with
    // mErrorBase 3 and a top of 4, slot 4 is shown and popped.
    if (state && lua_gettop(state) > mErrorBase) {
        const char* msg = lua_tostring(state, -1);
        // lua_tostring gives null for values that are neither strings nor numbers, so a table
        // thrown as an error is shown by its type name.
        std::string text = msg ? msg : std::string("(error object is a ") + luaL_typename(state, -1) + " value)";
        plat::ShowMessage("Lua Error!", text, plat::kMbOk);
        lua_pop(state, 1);
    }
}

void CLua::ResetState()
{
    // A reset drops every global of the old state; the counter is cleared before the new state is
    // made, so it counts only that state's allocations.
    if (mState)
        CloseState();
    *mMemory = MemoryAccount();
    lua_State* L = lua_newstate(CountingAlloc, mMemory.get());
    if (!L)
        throw std::runtime_error("Unable to create a Lua state");
    lua_atpanic(L, Panic);
    luabind::open(L);
    static const luaL_Reg libs[] = {
        {"_G", luaopen_base},
        {LUA_COLIBNAME, luaopen_coroutine},
        {LUA_STRLIBNAME, luaopen_string},
        {LUA_TABLIBNAME, luaopen_table},
        {LUA_MATHLIBNAME, luaopen_math},
    };
    for (const luaL_Reg& lib : libs) {
        // With the last argument 1, requiref also sets the global and leaves a copy of the module
        // on the stack, which is popped.
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    OpenClockAndDate(L);
    // No code from strings or files other than the scripts the game runs itself.
    for (const char* name : {"load", "loadstring", "dofile", "loadfile", "require", "module"}) {
        // This comes after the libraries are open, because the base library installs load, dofile
        // and loadfile; setting them to nil removes them.
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    OpenCompatFunctions(L);
    mState = L;
    // A new state has no bindings yet, and the saved-function names registered by the old state's
    // scripts no longer apply.
    mBindingsRegistered = false;
    mSavedFunctions.clear();
}

void CLua::CloseState()
{
    if (mState)
        lua_close(mState);
    mState = nullptr;
    // Cleared so that EnsureBindings registers again for whichever state is opened next.
    mBindingsRegistered = false;
}

void CLua::EnsureBindings()
{
    if (!mBindingsRegistered && mState) {
        RegisterBindings(mState);
        mBindingsRegistered = true;
    }
}

void CLua::ReportLuaError(int base)
{
    // mErrorBase is set to base only for this report and then restored to its earlier value.
    int saved = mErrorBase;
    mErrorBase = base;
    HandleError(mState, nullptr);
    mErrorBase = saved;
    if (mState)
        lua_settop(mState, base);
}

void CLua::ReportCallError(int base, const std::exception* error, bool luaMessage)
{
    int saved = mErrorBase;
    const int top = mState ? lua_gettop(mState) : 0;
    // With a Lua message, the limit is one below the top, so HandleError shows and pops the top
    // value; otherwise it equals the top and nothing is taken as a message. With base 2, top 5 and
    // luaMessage set, the limit is 4: slot 5 is shown, then settop(2) drops slots 3 and 4.
    mErrorBase = luaMessage && top > base ? top - 1 : top;
    HandleError(mState, error);
    mErrorBase = saved;
    if (mState && lua_gettop(mState) > base)
        lua_settop(mState, base);
}

void CLua::LoadScript(const std::string& fileName)
{
    // A closed machine is reopened here on demand, and bindings are registered before the chunk
    // runs.
    if (!mState)
        ResetState();
    EnsureBindings();
    const int base = lua_gettop(mState);
    // Whether loading or running fails, the error value is on top; ReportLuaError shows it and
    // puts the stack back to base.
    if (LoadScriptChunk(mState, fileName.c_str()) != LUA_OK || lua_pcall(mState, 0, 0, 0) != LUA_OK)
        ReportLuaError(base);
    // The file is watched even when it failed, so saving a corrected version reruns it.
    if (mWatch)
        mMonitor->AddFile(fileName);
}

bool CLua::DoString(const std::string& code)
{
    // Unlike LoadScript, a closed machine is not reopened and bindings are not registered here.
    if (!mState)
        return false;
    const int base = lua_gettop(mState);
    // Mode "t" refuses precompiled binary chunks; the code text itself serves as the chunk name
    // shown in error messages.
    if (luaL_loadbufferx(mState, code.data(), code.size(), code.c_str(), "t") != LUA_OK ||
        lua_pcall(mState, 0, 0, 0) != LUA_OK) {
        ReportLuaError(base);
        return false;
    }
    return true;
}

void CLua::CheckFileChanges()
{
    if (!mWatch || !mMonitor->HasChanges())
        return;
    // Rerunning happens on a copy of the list, and the changes are cleared once every listed file
    // has run.
    std::vector<std::string> files = mMonitor->GetChangedFiles();
    for (const std::string& f : files)
        LoadScript(f);
    mMonitor->ClearChanges();
}

CLua* CLua::FindById(const std::string& id)
{
    if (id.empty())
        return nullptr;
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second;
}

bool CLua::IsSavedScriptName(const std::string& name)
{
    static const char kFolder[] = "scripts";
    constexpr size_t kFolderLength = sizeof(kFolder) - 1;
    // At least one character must follow "scripts" and a separator: "scripts/a.lua" passes this
    // check, while "scripts/" and "scriptsX" do not.
    if (name.size() <= kFolderLength + 1 || (name[kFolderLength] != '\\' && name[kFolderLength] != '/'))
        return false;
    // Only the folder name is lower-cased for the comparison, so "Scripts\a.lua" is accepted as
    // well.
    for (size_t i = 0; i < kFolderLength; ++i) // the path lookup ignores case
        if (std::tolower(static_cast<unsigned char>(name[i])) != kFolder[i])
            return false;
    // Any ".." is refused, including one inside a file name such as "a..b.lua".
    if (name.find("..") != std::string::npos)
        return false;
    // Control characters and DEL anywhere in the name are refused.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

template <class Archive> void CLua::save(Archive& ar, unsigned) const
{
    // The id is not written, so a machine read back is not found by FindById.
    ar << mScripts << mWatch;
}

template <class Archive> void CLua::load(Archive& ar, unsigned)
{
    // Names are read into a local set first, so mScripts ends up holding only the accepted names.
    std::set<std::string> scripts;
    ar >> scripts >> mWatch;
    mScripts.clear();
    for (const std::string& name : scripts)
        if (IsSavedScriptName(name))
            mScripts.insert(name);
    // Bindings are registered before any saved script runs; the scripts run in std::set order,
    // that is, sorted by name.
    EnsureBindings();
    for (const std::string& name : mScripts)
        LoadScript(name);
}

template <class Archive> void CLua::serialize(Archive& ar, unsigned version)
{
    // split_member sends saving archives to save and loading archives to load.
    boost::serialization::split_member(ar, *this, version);
}

// The templates are defined in this file, so the two archive types used by saves are instantiated
// here.
template void CLua::serialize(serialization::CSaveOArchive&, unsigned);
template void CLua::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace lua
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::lua::CLua)
