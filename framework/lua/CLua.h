#pragma once
// One named Lua machine: runs script files and strings, reloads edited scripts, shows script
// errors, and is found by its id so that widgets, emitters and saved objects can name it.
#include "framework/gui/CFileChangesMonitor.h"
#include "framework/serialization/ExportKeys.h"

#include <exception>
#include <memory>
#include <set>
#include <string>

struct lua_State;

namespace zr {
namespace lua {

struct MemoryAccount;

// The machine offers the base, coroutine, string, table and math libraries and the clock and
// date calls of os; no io, no other os calls, no package, require or debug, and no load,
// loadstring, dofile or loadfile: its code is the script files it is told to run.
class CLua {
public:
    // Raises std::runtime_error when a machine with the same non-empty id exists.
    explicit CLua(const std::string& id = std::string(), bool watch = false);
    virtual ~CLua();
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    // Run once per state before its first script; the game registers its script API here.
    virtual void RegisterBindings(lua_State* state);
    // Shows the exception's text ("Luabind Exception!") when given, then the Lua error message
    // on top of the stack ("Lua Error!") when the failure left one there, and pops it.
    virtual void HandleError(lua_State* state, const std::exception* error);

    void ResetState();
    void CloseState();
    void EnsureBindings();
    // Runs a script file (text chunks only); failures are shown and the machine stays usable.
    void LoadScript(const std::string& fileName);
    bool DoString(const std::string& code);
    // Re-runs the loaded scripts that changed on disk (watching machines only).
    void CheckFileChanges();

    static CLua* FindById(const std::string& id);
    lua_State* GetLuaState() const { return mState; }
    const std::string& GetId() const { return mId; }
    bool IsWatching() const { return mWatch; }
    // Script files that a machine read back from a save runs again.
    std::set<std::string>& GetScripts() { return mScripts; }

    // The global functions that particle actions and emitters read back from a save may call:
    // the scripts register them (a save names a function, never code, and only one of these).
    void RegisterSavedFunction(const std::string& name) { mSavedFunctions.insert(name); }
    bool IsSavedFunction(const std::string& name) const { return mSavedFunctions.count(name) != 0; }

    // Saved as the script set and the watch flag (the id is not saved: a machine read back is
    // not registered). Loading registers the bindings and runs the script names again, those
    // that IsSavedScriptName accepts, in set order; the others are dropped.
    template <class Archive> void save(Archive& ar, unsigned) const;
    template <class Archive> void load(Archive& ar, unsigned);
    template <class Archive> void serialize(Archive& ar, unsigned version);
    // A save is outside input: only relative names under "scripts\" without ".." are run.
    static bool IsSavedScriptName(const std::string& name);

    // Used by the guarded calls: reports a failure of a call that started with the stack at
    // base (with the Lua error message on top when luaMessage), then drops whatever the call
    // left above base.
    void ReportCallError(int base, const std::exception* error, bool luaMessage);

private:
    void ReportLuaError(int base);

    lua_State* mState = nullptr;
    bool mBindingsRegistered = false;
    std::set<std::string> mScripts;
    std::set<std::string> mSavedFunctions;
    std::string mId;
    bool mWatch = false;
    std::unique_ptr<gui::CFileChangesMonitor> mMonitor;
    // What the state's allocator counts (see ReadLimits).
    std::unique_ptr<MemoryAccount> mMemory;
    // Stack height below which values are not error messages of the failure being shown.
    int mErrorBase = 0;
};

} // namespace lua
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::lua::CLua, "zr::lua::CLua")
