// Game saves: the whole widget tree under the root with the current state, beside the scripts'
// own file (the save's path + ".lua").
#include "game/app/CApplication.h"

#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/gui/GrantSharedDataAccess.h"
#include "framework/lua/LuaCall.h"
#include "framework/lua/ReadLimits.h"
#include "framework/serialization/ArchiveFile.h"
#include "game/app/CAfterLoadQueue.h"
#include "game/app/CAppState.h"
#include "game/app/CGame.h"
#include "game/app/EnginePointers.h"
#include "game/core/UserFiles.h"
#include "platform/fs/PathMap.h"

#include <boost/serialization/shared_ptr.hpp>

#include <exception>
#include <optional>
#include <string>

namespace kx {
bool CApplication::SaveGame(const std::string& name)
{
    if (!LoadingThreadCompleted())
        return false;
    std::string path;
    if (!UserFilePath(name, path)) {
        Report("The game cannot be saved under the name \"" + name + "\".");
        return false;
    }
    bool written = false;
    try {
        // The current state is also a child of the root: the archive stores it once.
        written = zr::serialization::WriteArchiveFile(path, [&](zr::serialization::CSaveOArchive& ar) {
            ar << mShutdownSuppressed;
            ar << mRoot;
            ar << mCurrentState;
        });
    } catch (const std::exception& e) {
        Report("The game could not be saved: " + std::string(e.what()));
        return false;
    }
    if (!written) {
        Report("The game could not be saved to " + plat::MapPath(path) + ".");
        return false;
    }
    zr::lua::CallLuaFunction(mLua, "lua_save", path + ".lua");
    zr::gui::GrantSharedDataAccess(path);
    zr::gui::GrantSharedDataAccess(path + ".lua");
    return true;
}

bool CApplication::LoadGame(const std::string& name)
{
    if (!LoadingThreadCompleted())
        return false;
    std::string path;
    if (!UserFilePath(name, path)) {
        Report("There is no saved game under the name \"" + name + "\".");
        return false;
    }
    // The scripts that run while the save is read (init_game, lua_load and what they call) stay
    // within an instruction budget and a memory cap.
    std::optional<zr::lua::ReadLimits> limits;
    if (mLua.GetLuaState())
        limits.emplace(mLua.GetLuaState());
    bool suppressed = false;
    std::shared_ptr<zr::gui::CKivoWidgetAgent> root;
    std::shared_ptr<CAppState> state;
    CAfterLoadQueue afterLoad;
    try {
        if (!zr::serialization::ReadArchiveFile(path, [&](zr::serialization::CSaveIArchive& ar) {
                ar >> suppressed;
                ar >> root;
                ar >> state;
            }))
            return false; // no such save
    } catch (const std::exception& e) {
        Report("The saved game " + name + " is damaged and was not loaded: " + std::string(e.what()));
        return false;
    }
    if (!root) {
        Report("The saved game " + name + " is damaged and was not loaded: it holds no screen.");
        return false;
    }
    if (const std::string refused = CGame::RefuseSavedTopWindows(*root, state.get()); !refused.empty()) {
        Report("The saved game " + name + " is damaged and was not loaded: " + refused + ".");
        return false;
    }
    if (mRoot)
        mRoot->ClearWidgetManager();
    mShutdownSuppressed = suppressed;
    mRoot = std::move(root);
    mCurrentState = std::move(state);
    mRoot->SetWidgetManager(RawPointer(GetWidgetManager()));
    afterLoad.Run();
    zr::lua::CallLuaFunction(mLua, "lua_load", path + ".lua", mRoot.get());
    return true;
}

} // namespace kx
