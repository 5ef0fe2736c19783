/*
 * Builds the game state from a template and starts it through the script, writes and reads it with
 * the save archive, and screens a tree read back from a save. On reading, the board id is checked
 * before the player is read, and init_game is queued so it runs only when the loader runs its
 * queue.
 */
#include "game/app/CGame.h"

#include "framework/lua/LuaCall.h"
#include "framework/serialization/ArchiveExport.h"
#include "game/app/CAfterLoadQueue.h"

#include <boost/serialization/base_object.hpp>

#include <stdexcept>

namespace kx {

const char* const CGame::kBoardId = "game";

CGame::CGame(const zr::gui::CLoader::CTemplate* t, zr::lua::CLua* lua)
    : CAppState(lua, zr::gui::CImage(), std::string(), 0)
{
    // A null template skips the registration.
    if (t && t->IsTopLevel())
        t->RegisterWindow(this);
    LoadFromTemplate(t);
    zr::lua::CallLuaFunction(GetLua(), "init_and_start_game", static_cast<CGame*>(this), &mPlayer);
}

CGame::CGame() = default;

CGame::~CGame() = default;

void CGame::GotFocus()
{
    zr::lua::CallLuaFunction(GetLua(), "on_game_focus", true);
}

void CGame::LostFocus()
{
    zr::lua::CallLuaFunction(GetLua(), "on_game_focus", false);
}

template <class Archive> void CGame::serialize(Archive& ar, unsigned)
{
    // The base part is read first because the id check below uses the id it restores.
    ar& boost::serialization::base_object<CAppState>(*this);
    if constexpr (Archive::is_loading::value) {
        // Its children and handlers were judged against the templates of that id: they may all
        // be another screen's.
        if (GetId() != kBoardId)
            throw std::runtime_error("the board is the window \"" + std::string(kBoardId) + "\", not \"" + GetId() +
                                     "\"");
    }
    ar& mPlayer;
    if constexpr (Archive::is_loading::value)
        CAfterLoadQueue::Add(
            [this] { zr::lua::CallLuaFunction(GetLua(), "init_game", static_cast<CGame*>(this), &mPlayer); });
}

std::string CGame::RefuseSavedTopWindows(const zr::gui::CWidgetComposition& root, const CAppState* state)
{
    // Null children and the state itself are passed over: only another window with the board id is
    // refused.
    for (const auto& window : root.GetChildren())
        if (window && window.get() != state && window->GetId() == kBoardId)
            return "a window beside the game's state has the board's id \"" + std::string(kBoardId) + "\".";
    return std::string();
}

// The template body is in this file, so both archive forms are instantiated here for the files
// that save and load.
template void CGame::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CGame::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CGame)
