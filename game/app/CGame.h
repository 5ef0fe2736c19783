#pragma once
// The game state: the board window with the player's record. A new game is built by a script from
// a template and hands itself and its player to the script function "init_and_start_game" once; a
// game read back from a save calls "init_game" instead. Leaving it writes an automatic save (unless
// the script turned that off), and focus changes reach the script as "on_game_focus"(bool).
#include "game/app/CAppState.h"
#include "game/progression/CPlayer.h"

#include <string>

namespace kx {

class CGame : public CAppState {
public:
    // Registers with a top-level template (for reloads), builds the window from it, then calls
    // "init_and_start_game"(game, player) when the window has a Lua machine. A reload of the
    // template rebuilds the window without starting the game again.
    CGame(const zr::gui::CLoader::CTemplate* t, zr::lua::CLua* lua);
    ~CGame() override;

    void GotFocus() override;
    void LostFocus() override;
    bool IsNeedSaving() const override { return mNeedSaving; }
    void SetNeedSaving(bool needSaving) { mNeedSaving = needSaving; }

    CPlayer& GetPlayer() { return mPlayer; }

    // The board's window id, as the game's templates give it. A saved window's widgets and
    // handlers are judged against the templates of its own id, so a board saved under another
    // screen's id, its other widgets given ids no template uses, would pass as that screen: a
    // game read back with another id is refused as damaged, and so is a saved tree where a window
    // beside the game takes this id.
    static const char* const kBoardId;
    // Why the top windows of a tree read back from a save are not those of a game (a window
    // beside the state takes the board's id), or the empty text.
    static std::string RefuseSavedTopWindows(const zr::gui::CWidgetComposition& root, const CAppState* state);

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    // The construction a save is read into: a default player, need-saving on.
    CGame();

    CPlayer mPlayer;
    // Not saved: true after a load.
    bool mNeedSaving = true;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CGame, "kx::CGame")
