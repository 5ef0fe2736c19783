#pragma once
// The game's application object, one per process: the engine application with the game's hooks.
// It reads "game.xml", gives the engine the game's identity and screen, checks the data files,
// makes the per-user folders, loads the state file (profiles and score tables), builds the root
// of the widget tree, loads the first resource groups, registers the script API, runs the
// start-up scripts, loads the game data once the loading thread is done, swaps the application
// states, carries out the saves and loads scripts ask for between two updates, and writes the
// state file after every update that changed a profile or a score table and at the end, also
// when the program ends on a fatal error.
//
// Start-up order (game/main.cpp): Instance(), PreInit(), Initialize() (ends in OnEngineInit),
// Run(), ShutdownCleanup().
#include "engine/app/KivoAppBase.h"
#include "framework/lua/CLua.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zr {
namespace gui {
class CKivoWidgetAgent;
}
} // namespace zr

namespace kx {

class CAppState;

class CApplication : public Kivo::KivoAppBase {
public:
    // The "settings" record of game.xml; all off when the file is missing or unreadable.
    struct Settings {
        bool fps = false;          // frame-rate display
        bool cheats = false;       // the scripts decide what it unlocks
        bool noCheck = false;      // skip the data-file check
        bool log = false;          // standard output and error to stdout.txt and stderr.txt
        bool showRect = false;     // labels and hyperlinks frame themselves
        bool monitorFiles = false; // re-read edited scripts, templates and strings
    };

    // Created on first use, destroyed at exit; a use after that raises std::logic_error
    // "Dead Reference Detected".
    static CApplication& Instance();
    static CApplication* CreateInstance();
    // Destroys the instance before the exit handlers run: its teardown stops sound and music,
    // which need process-wide parts that end at exit. Instance() raises after this.
    static void DestroyInstance();

    // Reads the settings from game.xml in the working folder. Only one application may exist.
    CApplication();
    ~CApplication() override;

    // --- engine hooks ---
    // Sleeps 100 ms while the program has no focus (once loaded), runs the engine's update, then
    // the queued save and the queued load, in that order, then writes the state file when it
    // changed.
    void UpdateFrame() override;
    void FinishLoading() override;
    void OnEngineInit() override;
    void RunLoadingThread() override;
    // Ignored while the shutdown-suppressed flag is set; calls the script function "shutdown"
    // (once loaded) before the engine's shutdown.
    void Shutdown() override;
    // The engine's switch, then "on_switch_screen_mode" once loaded. The one-argument form keeps
    // the 3D state; the form without arguments re-applies the current mode, forced.
    void SwitchScreenMode(bool windowed, bool want3D, bool force) override;
    void SwitchScreenMode(bool windowed) override;
    void SwitchScreenMode() override;
    void OnActivated() override;
    void OnDeactivated() override;

    // --- start and end ---
    // The engine's identity and screen, then the data-file check (unless no_check): a failure
    // has shown its box and shut the engine down before its window opens.
    void PreInit();
    // After the main loop: the state file, leaving the current state (with its automatic save),
    // the widget tree, the Lua state.
    void ShutdownCleanup();
    // For an end on a fatal error: writes the state file when it was read this run (a run that
    // never read it must not replace it with empty tables).
    void SaveStateBeforeExit();
    // Ends the gathering that leaving the game began: what it could not keep is told now.
    void TellWhatLeavingDidNotKeep();
    bool DataCheckFailed() const { return mDataCheckFailed; }
    // A picture, sound or font of the game could not be loaded: the game stopped after its box.
    bool LoadingFailed() const { return mLoadingFailed; }

    // --- states ---
    // Leaves the current state (an automatic save first when it asks for one), then the new state
    // (which may be empty) becomes current and joins the root.
    void ChangeState(const std::shared_ptr<CAppState>& state);
    // The current state's pause counter; nothing without a state.
    void PauseState(bool pause);
    const std::shared_ptr<CAppState>& GetCurrentState() const { return mCurrentState; }

    // --- saves ---
    // Queue a game save or load, carried out in the next update, outside any script call. Names
    // are relative to the per-user folder (for example "saves\3").
    void Save(const std::string& name) { mPendingSave = name; }
    void Load(const std::string& name) { mPendingLoad = name; }
    // Only once loading has completed. The archive is written through the one atomic write, then
    // the scripts write their part ("lua_save" with the path + ".lua"). False, reported, when the
    // name is refused or the file cannot be written.
    bool SaveGame(const std::string& name);
    // Only once loading has completed. The save is read into new objects and put in place only
    // when it read completely; then "init_game" of a loaded game state and "lua_load"(path +
    // ".lua", root) run, and the game follows the focus as it is. A missing file changes nothing;
    // a damaged one is reported and changes nothing. True when a save was put in place.
    bool LoadGame(const std::string& name);
    // The state file, with a name relative to the per-user folder.
    void LoadProfilesAndRecords(const std::string& name);
    bool SaveProfilesAndRecords(const std::string& name);
    // Writes "saves\state" when the profiles or score tables changed since they were last read or
    // written, by their change counts (a write that failed is reported once and not tried again
    // until the next change).
    void SaveStateWhenChanged();

    // --- for scripts and game pieces ---
    void Minimize();
    bool IsCheatsEnabled() const { return mSettings.cheats; }
    const Settings& GetSettings() const { return mSettings; }
    // The per-user folder, ending with a separator.
    std::string GetAppDataFolder() const;
    // The sound id of a loaded sound resource; -1 for a name not loaded.
    int GetSoundId(const std::string& name);
    // Opens a web address (http or https) with the desktop's opener; anything else is refused.
    void OpenDocument(const std::string& file);

    zr::lua::CLua& GetLua() { return mLua; }
    const std::shared_ptr<zr::gui::CKivoWidgetAgent>& GetRoot() const { return mRoot; }
    bool IsLoadingCompleted() const { return LoadingThreadCompleted(); }

    // The product name: string 237 of the string table, or the build's name when the table has
    // no such string (the per-user folder is named after it).
    static std::string ProductName();
    // Reads a settings file as the constructor reads "game.xml".
    static Settings ReadSettings(const std::string& path);

    // Runs after every update; the playthrough tests drive the game from it.
    void SetUpdateObserver(std::function<void()> observer) { mUpdateObserver = std::move(observer); }

protected:
    // Steps of OnEngineInit, in their order.
    void MakeUserFolders();
    void CreateRoot();
    bool LoadStartGroup(const std::string& group);
    void AssignCursorImages();
    void RegisterScriptApi();
    // The game's own template keywords (board and progression pieces) join here as they come.
    void RegisterGameWidgetCreators();
    // Steps of FinishLoading: the game's data files, in their order.
    void LoadGameData();
    // The shutdown without looking at the suppressed flag.
    void ShutdownNow();
    // The current profile's save, when it has one.
    void AutoSave();
    // The one rule for the focus, after a change and after a game is read back: without it the
    // tree pauses, with it the pause of its loss ends, and the current state hears which it is.
    void FollowFocus(bool focus);

    zr::lua::CLua mLua;
    std::shared_ptr<zr::gui::CKivoWidgetAgent> mRoot;
    std::shared_ptr<CAppState> mCurrentState;
    // Stored as the first item of every game save; nothing in the program sets it.
    bool mShutdownSuppressed = false;
    std::string mPendingSave;
    std::string mPendingLoad;
    Settings mSettings;
    bool mDataCheckFailed = false;
    std::atomic<bool> mLoadingFailed{false}; // set on the loading thread
    // The state file was read this run, so writing it keeps what the player had.
    bool mStateLoaded = false;
    // Leaving the game began (ShutdownNow): what it cannot keep is gathered into one box.
    bool mLeaving = false;
    // The state's change count when it was last read or written (or tried).
    uint64_t mStateChangesWritten = 0;
    bool mInShutdownScript = false;
    // The scripts' start file has been read: before that (a load that failed) there is no
    // "shutdown" function to call.
    bool mScriptsStarted = false;
    // Made by CreateInstance (the process's application, not a test's own).
    bool mIsInstance = false;
    std::function<void()> mUpdateObserver;
};

} // namespace kx
