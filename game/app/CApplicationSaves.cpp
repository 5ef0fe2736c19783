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
#include "game/app/RefusedUserFiles.h"
#include "game/core/UserFiles.h"
#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathMap.h"
#include "platform/text/CodePage.h"

#include <boost/serialization/shared_ptr.hpp>

#include <exception>
#include <optional>
#include <string>

namespace kx {
namespace {

// Why the scripts refuse their own file beside a save read back, asked before anything of the
// save is taken ("lua_check_load"(file, player)); empty when they take it or ask nothing.
std::string ScriptsRefusal(zr::lua::CLua& lua, const std::string& file, CAppState* state)
{
    if (!lua.GetLuaState())
        return {}; // no scripts to ask
    auto* game = dynamic_cast<CGame*>(state);
    const luabind::object why = game
        ? zr::lua::CallOptionalLuaFunctionResult(lua, "lua_check_load", file, &game->GetPlayer())
        : zr::lua::CallOptionalLuaFunctionResult(lua, "lua_check_load", file);
    if (!why.is_valid())
        return "its scripts' state could not be checked."; // the failed call was reported
    if (luabind::type(why) == LUA_TSTRING)
        return luabind::object_cast<std::string>(why);
    return {};
}

} // namespace

bool CApplication::SaveGame(const std::string& name)
{
    if (!LoadingThreadCompleted())
        return false;
    std::string path;
    // Without a per-user folder nothing is saved: the player heard why at the start.
    if (!HasUserFolder())
        return false;
    if (!UserFilePath(name, path)) {
        Report(plat::CodePageToUtf8("The game cannot be saved under the name \"" + name + "\"."));
        return false;
    }
    // The save, the scripts' file beside it and what lua_save writes with it (the player's file)
    // go into place together, or none of them: a disk that refuses one keeps the last save whole.
    plat::AtomicWriteGroup together;
    bool written = false;
    try {
        // The current state is also a child of the root: the archive stores it once.
        written = zr::serialization::WriteArchiveFile(
            path,
            [&](zr::serialization::CSaveOArchive& ar) {
                ar << mShutdownSuppressed;
                ar << mRoot;
                ar << mCurrentState;
            },
            &together);
    } catch (const std::exception& e) {
        Report(plat::CodePageToUtf8("The game could not be saved: " + std::string(e.what())));
        return false;
    }
    // A script error that a refused write caused is this save's failure, told once below; any
    // other shows its box and the save goes on.
    if (written) {
        SaveFilesJoin beside(together, path);
        zr::lua::CallLuaFunctionQuietWhen(
            mLua, [&] { return together.Failed(); }, "lua_save", path + ".lua");
    }
    const std::string where = plat::MapPath(path);
    switch (written ? together.Commit() : plat::AtomicWriteGroup::Outcome::NotKept) {
    case plat::AtomicWriteGroup::Outcome::NotKept:
        // Every file is as it was: a save that was there is still whole.
        ReportNotSaved(RefusedUserFiles("game", path, together.Error()));
        return false;
    case plat::AtomicWriteGroup::Outcome::Unfinished:
        // Saved: it is read as saved from now on, and put in place once nothing refuses it.
        if (const plat::WriteError& why = together.Error();
            why.kind == plat::WriteError::Kind::InTheWay && why.folder && !why.at.empty())
            Report("The game was saved to " + where + ", but a folder stands at " + why.at +
                   ": it is read as it was saved, and put in place at the first start after that folder is gone.");
        else
            Report("The game was saved to " + where +
                   ", but the disk refused to put all of it in place: that is done at the next start.");
        break;
    case plat::AtomicWriteGroup::Outcome::Kept: break;
    }
    NoteSaved(where);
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
        Report(plat::CodePageToUtf8("There is no saved game under the name \"" + name + "\"."));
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
    // Why the save is refused as damaged: what could not be read, then what the tree holds, then
    // the scripts' own file beside it. A refused save takes nothing.
    std::optional<std::string> refused;
    try {
        if (!zr::serialization::ReadArchiveFile(path, [&](zr::serialization::CSaveIArchive& ar) {
                ar >> suppressed;
                ar >> root;
                ar >> state;
            }))
            return false; // no such save
    } catch (const zr::serialization::ArchiveFileNotRead& e) {
        // Not damaged: it may read whole once the disk lets it.
        Report("The saved game " + plat::MapPath(path) + " could not be read: " + plat::CodePageToUtf8(e.what()) + ".");
        return false;
    } catch (const std::exception& e) {
        refused = e.what();
    }
    if (!refused && !root)
        refused = "it holds no screen.";
    if (!refused) {
        std::string why = CGame::RefuseSavedTopWindows(*root, state.get());
        if (why.empty())
            why = ScriptsRefusal(mLua, path + ".lua", state.get());
        if (!why.empty())
            refused = why;
    }
    if (refused) {
        // The one message every refusal of a save read back gives.
        Report("The saved game " + plat::MapPath(path) +
               " is damaged and was not loaded: " + plat::CodePageToUtf8(*refused));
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
    // The focus of the moment the game was saved is not this one's: the tree read back and its
    // scripts go by the focus as it is now, as after any change of focus.
    FollowFocus(HasFocus());
    return true;
}

} // namespace kx
