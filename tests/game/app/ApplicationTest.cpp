// The game application without a window: its settings, state changes with their automatic save,
// queued saves and loads, the state file at the end, shutdown and focus.
#include "GameAppTestSupport.h"

#include "common/HostileFiles.h"
#include "common/LuaCalls.h"
#include "common/ShownMessages.h"
#include "common/WriterChecks.h"

#include "framework/gui/CLoader.h"
#include "game/app/CAppState.h"
#include "game/app/CGame.h"
#include "game/app/CMainMenu.h"
#include "framework/lua/LuaCall.h"
#include "framework/lua/ReadLimits.h"
#include "framework/particles/CLuaStringAction.h"
#include "framework/particles/CParticleNode.h"
#include "framework/particles/CParticleWidget.h"
#include "platform/fs/FileCalls.h"
#include "platform/fs/FileSystem.h"
#include "game/progression/StateFile.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using qvtest::GameAppTest;

namespace {

struct SettingsCase {
    const char* file;
    bool fps, cheats, noCheck, log, showRect, monitorFiles;
};

} // namespace

TEST(ApplicationSettings, ReadFromTheFirstSettingsRecord)
{
    qvtest::GameFolders folders;
    const SettingsCase cases[] = {
        {"<data><settings fps='1' log='1'/></data>", true, false, false, true, false, false},
        {"<data><settings fps='2' cheats='7' no_check='1' show_rect='1' monitor_files='1'/></data>", true, true, true,
         false, true, true},
        // Words and empty values are off; only the first record counts.
        {"<data><settings fps='yes' cheats='' /><settings fps='1'/></data>", false, false, false, false, false, false},
        {"<other><settings fps='1'/></other>", false, false, false, false, false, false}, // no "data" element
        {"not xml at all", false, false, false, false, false, false},
    };
    for (const SettingsCase& c : cases) {
        folders.Write("game.xml", c.file);
        const kx::CApplication::Settings s = kx::CApplication::ReadSettings("game.xml");
        EXPECT_EQ(s.fps, c.fps) << c.file;
        EXPECT_EQ(s.cheats, c.cheats) << c.file;
        EXPECT_EQ(s.noCheck, c.noCheck) << c.file;
        EXPECT_EQ(s.log, c.log) << c.file;
        EXPECT_EQ(s.showRect, c.showRect) << c.file;
        EXPECT_EQ(s.monitorFiles, c.monitorFiles) << c.file;
    }
    const kx::CApplication::Settings none = kx::CApplication::ReadSettings("missing.xml");
    EXPECT_FALSE(none.fps || none.cheats || none.noCheck || none.log || none.showRect || none.monitorFiles);
}

namespace {

class StatesTest : public GameAppTest {
protected:
    StatesTest()
    {
        folders.Write("states.xml", "<T><game_screen id='game'/><menu_screen id='menu'/></T>");
        loader.LoadFile("states.xml");
        qvtest::DefineLuaNote(app.GetLua().GetLuaState());
        app.Lua("function init_and_start_game(g, p) note('start') end\n"
                "function init_game(g, p) note('init_game:' .. p:GetLives()) end\n"
                "function lua_save(path) note('save:' .. path) end\n"
                "function lua_load(path, root) note('load:' .. path .. ':' .. tostring(root:GetWidget('game') ~= nil)) "
                "end\n"
                "function shutdown() note('shutdown') end\n"
                "function on_game_focus(f) note('focus:' .. tostring(f)) end\n"
                "function on_switch_screen_mode() note('mode') end");
    }
    std::shared_ptr<kx::CGame> NewGame()
    {
        return std::make_shared<kx::CGame>(loader.GetTemplate("game_screen"), &app.GetLua());
    }
    std::shared_ptr<kx::CMainMenu> NewMenu()
    {
        return std::make_shared<kx::CMainMenu>(loader.GetTemplate("menu_screen"), &app.GetLua());
    }
    std::string Calls() { return qvtest::TakeLuaCalls(app.GetLua().GetLuaState()); }
    // A profile that is current, with a save number when number is set.
    void CurrentProfile(bool number)
    {
        auto& profiles = kx::CProfileManager::Instance();
        profiles.CreateProfile("Ann");
        profiles.SetCurrentProfile("Ann");
        if (number)
            profiles.GetCurrentProfile()->PrepareSave();
    }
    std::string UserPath(const std::string& name) const { return Kivo::GetAppDataDirectory() + name; }

    zr::gui::CLoader loader{false};
    plat::MessageRecorder boxes;
};

} // namespace

TEST_F(StatesTest, LeavingAGameSavesItForTheCurrentProfileOnly)
{
    struct Case {
        const char* name;
        bool profile, number, needSaving;
        bool saved;
    };
    const Case cases[] = {
        {"no current profile", false, false, true, false},
        {"a profile without a save number", true, false, true, false},
        {"a profile with its number", true, true, true, true},
        {"a game that asked for no save", true, true, false, false},
    };
    for (const Case& c : cases) {
        ResetProfiles();
        plat::RemoveFile(UserPath("saves/1"));
        if (c.profile)
            CurrentProfile(c.number);
        app.MarkLoaded();
        auto game = NewGame();
        game->SetNeedSaving(c.needSaving);
        app.ChangeState(game);
        Calls();
        app.ChangeState(NewMenu());
        const std::string expected = c.saved ? "save:" + UserPath("saves\\1.lua") + ";" : "";
        EXPECT_EQ(Calls(), expected) << c.name;
        EXPECT_EQ(folders.Exists("user/saves/1"), c.saved) << c.name;
        EXPECT_FALSE(folders.Exists("user/saves/0")) << c.name;
        EXPECT_EQ(app.GetCurrentState()->GetParent(), app.GetRoot().get()) << c.name;
        EXPECT_EQ(game->GetParent(), nullptr) << c.name;
        app.ChangeState(nullptr);
    }
    EXPECT_TRUE(boxes.Records().empty());
}

// A game save, the scripts' file beside it and what lua_save writes with it (the player file) go
// into place together. When the disk refuses one of them (the scripts' file, past a file-size
// limit the save itself stays under) none of them changes and one box says that the game could
// not be saved, with no script error; a script that fails by itself still shows its error, and
// the save is kept.
TEST_F(StatesTest, ASaveAndTheFilesItsScriptsWriteAreKeptTogether)
{
    CurrentProfile(true);
    app.MarkLoaded();
    app.ChangeState(NewGame());
    app.Lua("scripts_bytes = 'x'\n"
            "function lua_save(path)\n"
            "  if not write_user_file(path, scripts_bytes) then error('the scripts file was refused') end\n"
            "  write_user_file('saves\\\\1.player', 'player ' .. string.len(scripts_bytes))\n"
            "  if fail then error('a fault of the script') end\n"
            "end");
    ASSERT_TRUE(app.SaveGame("saves\\1"));
    const std::string save = folders.Read("user/saves/1");
    EXPECT_EQ(folders.Read("user/saves/1.lua"), "x");
    EXPECT_EQ(folders.Read("user/saves/1.player"), "player 1");

    app.Lua("scripts_bytes = string.rep('x', 200000)");
    const int status = qvtest::RunInChild(
        [&] {
            const bool saved = app.SaveGame("saves\\1");
            const std::vector<plat::MessageRecord> shown = boxes.Records();
            return !saved && shown.size() == 1 && shown[0].caption == "Message" &&
                    shown[0].text.rfind("The game could not be saved to ", 0) == 0
                ? 0
                : 1;
        },
        100000);
    EXPECT_EQ(status, 0) << "the refused save was not told in one box of its own";
    EXPECT_EQ(folders.Read("user/saves/1"), save);
    EXPECT_EQ(folders.Read("user/saves/1.lua"), "x");
    EXPECT_EQ(folders.Read("user/saves/1.player"), "player 1");

    app.Lua("scripts_bytes = 'yy' fail = true");
    EXPECT_TRUE(app.SaveGame("saves\\1"));
    EXPECT_EQ(folders.Read("user/saves/1.lua"), "yy");
    EXPECT_EQ(folders.Read("user/saves/1.player"), "player 2");
    bool scriptError = false;
    for (const plat::MessageRecord& box : boxes.Records()) {
        scriptError = scriptError || box.caption == "Lua Error!";
        EXPECT_NE(box.text.rfind("The game could not be saved", 0), 0u) << box.text;
    }
    EXPECT_TRUE(scriptError);
}

// A game save or the state file that the disk refuses says why in its box (full, read-only, no
// permission, failing) and, when a save was there, that it is kept; a first save refused says
// nothing of a last one. The paths are the real files'.
TEST_F(StatesTest, ARefusedSaveSaysWhyAndWhetherTheLastSaveIsKept)
{
    CurrentProfile(true);
    app.MarkLoaded();
    app.ChangeState(NewGame());
    app.LoadProfilesAndRecords("saves\\state");
    const std::string save = Kivo::GetAppDataDirectory() + "saves/1";
    const std::string state = Kivo::GetAppDataDirectory() + "saves/state";
    struct Case {
        int error;
        bool saveThere;
        const char* reason;
    };
    const Case cases[] = {
        {ENOSPC, false, "the disk is full"},
        {ENOSPC, true, "the disk is full"},
        {EDQUOT, true, "the disk is full"},
        {EROFS, true, "the disk is read-only"},
        {EACCES, false, "the game may not write there"},
        {EPERM, true, "the game may not write there"},
        {EIO, true, "the disk reported an error"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const std::string at = std::strerror(c.error) + std::string(c.saveThere ? ", a save there" : ", a first save");
        // Written once (a refusal after a write is told again), then as the case has it.
        kx::CProfileManager::Instance().CreateProfile("P" + std::to_string(i));
        plat::RemoveFile(save);
        ASSERT_TRUE(app.SaveGame("saves\\1")) << at;
        ASSERT_TRUE(app.SaveProfilesAndRecords("saves\\state")) << at;
        kx::CProfileManager::Instance().CreateProfile("Q" + std::to_string(i));
        if (c.saveThere) {
            folders.Write("user/saves/1", "an older save");
        } else {
            ASSERT_TRUE(plat::RemoveFile(save));
            ASSERT_TRUE(plat::RemoveFile(state));
        }
        boxes.Clear();
        {
            // A disk that refuses every change with the case's error; looks and reads go on.
            plat::FileCallTrace refusing(0, plat::FileCallTrace::Way::FromThenOn, c.error, true);
            refusing.Start();
            EXPECT_FALSE(app.SaveGame("saves\\1")) << at;
            EXPECT_FALSE(app.SaveProfilesAndRecords("saves\\state")) << at;
        }
        const std::string kept = c.saveThere ? " The last save is kept." : "";
        EXPECT_EQ(qvtest::Messages(boxes),
                  "Message: The game could not be saved to " + save + ": " + c.reason + "." + kept +
                      "\nMessage: The profiles and scores could not be saved to " + state + ": " + c.reason + "." +
                      kept + "\n")
            << at;
        EXPECT_EQ(folders.Exists("user/saves/1"), c.saveThere) << at;
    }
}

// Something that is no save of the game's at a save's name: a folder there (or at the scripts'
// file or the player's file beside it) is said as what it is, and no box says that a last save is kept unless a file
// of the game's was there; a link or a fifo there is no last save either. The per-user folder's
// path is named in its own letters.
TEST_F(StatesTest, WhatStandsAtASavesNameIsSaidAsWhatItIs)
{
    const std::string user = folders.Dir().Path() + "/\xC3\x84nnchen \xC3\x98re \xE2\x82\xAC"; // "Ännchen Øre €"
    ASSERT_TRUE(plat::MakeFolderTree(user + "/saves", 0700));
    Kivo::SetAppDataDirectory(user + "/");
    CurrentProfile(true);
    app.MarkLoaded();
    app.ChangeState(NewGame());
    app.LoadProfilesAndRecords("saves\\state");
    app.Lua("function lua_save(path)\n"
            "  write_user_file(path, 'scripts')\n"
            "  write_user_file(string.sub(path, 1, -5) .. '.player', 'player')\n"
            "end");
    const std::string save = user + "/saves/1", state = user + "/saves/state";
    folders.Write("elsewhere", "not a save");
    struct Case {
        const char* what;
        std::function<void()> place; // puts it at its name, after a save that was kept
        int error;                   // the disk then refuses every change so; 0: nothing
        bool game;                   // else the profiles and scores are saved
        std::string told;
    };
    const auto folderAt = [](const std::string& path) {
        return [path] {
            plat::RemoveFile(path);
            ASSERT_TRUE(plat::MakeFolderTree(path + "/of the player", 0700));
        };
    };
    const Case cases[] = {
        {"a folder at the save's name, no save", folderAt(save), 0, true,
         "The game could not be saved to " + save + ": a folder stands in its place."},
        {"a folder at the state file's name", folderAt(state), 0, false,
         "The profiles and scores could not be saved to " + state + ": a folder stands in its place."},
        {"a folder at the scripts' file, the save there", folderAt(save + ".lua"), 0, true,
         "The game could not be saved to " + save + ": a folder stands at " + save + ".lua. The last save is kept."},
        {"a folder at the player's file, the save there", folderAt(save + ".player"), 0, true,
         "The game could not be saved to " + save + ": a folder stands at " + save + ".player. The last save is kept."},
        {"a link at the save's name",
         [&] {
             plat::RemoveFile(save);
             ASSERT_EQ(::symlink(folders.Dir().File("elsewhere").c_str(), save.c_str()), 0);
         },
         ENOSPC, true, "The game could not be saved to " + save + ": the disk is full."},
        {"a fifo at the save's name",
         [&] {
             plat::RemoveFile(save);
             ASSERT_EQ(::mkfifo(save.c_str(), 0600), 0);
         },
         ENOSPC, true, "The game could not be saved to " + save + ": the disk is full."},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        for (const std::string& path : {save, save + ".lua", save + ".player", state})
            if (plat::IsFolder(path))
                ASSERT_TRUE(plat::RemoveFolderTree(path)) << c.what;
        // Kept first (a refusal after a write is told again), with something new to keep.
        kx::CProfileManager::Instance().CreateProfile("P" + std::to_string(i));
        plat::RemoveFile(save);
        ASSERT_TRUE(app.SaveGame("saves\\1")) << c.what;
        ASSERT_TRUE(app.SaveProfilesAndRecords("saves\\state")) << c.what;
        kx::CProfileManager::Instance().CreateProfile("Q" + std::to_string(i));
        c.place();
        boxes.Clear();
        {
            plat::FileCallTrace refusing(0, plat::FileCallTrace::Way::FromThenOn, c.error, true);
            if (c.error != 0)
                refusing.Start();
            EXPECT_FALSE(c.game ? app.SaveGame("saves\\1") : app.SaveProfilesAndRecords("saves\\state")) << c.what;
        }
        const std::vector<plat::MessageRecord> shown = boxes.Records();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].text, c.told) << c.what;
        EXPECT_EQ(shown[0].textIn, plat::TextIn::Utf8) << c.what;
    }
    EXPECT_EQ(folders.Read("elsewhere"), "not a save");
}

TEST_F(StatesTest, ChangingToTheCurrentGameSavesAndKeepsItInTheTree)
{
    CurrentProfile(true);
    app.MarkLoaded();
    auto game = NewGame();
    app.ChangeState(game);
    app.ChangeState(game);
    EXPECT_TRUE(folders.Exists("user/saves/1"));
    app.UpdateFrame(); // the removal takes effect
    EXPECT_EQ(app.GetCurrentState(), game);
    EXPECT_EQ(game->GetParent(), app.GetRoot().get());
    EXPECT_EQ(app.GetRoot()->GetChildren().size(), 1u);
}

TEST_F(StatesTest, PauseStateCountsOnTheCurrentState)
{
    app.PauseState(true); // no state: nothing
    auto menu = NewMenu();
    app.ChangeState(menu);
    app.PauseState(false);
    EXPECT_FALSE(menu->IsPaused()); // -1
    app.PauseState(true);
    EXPECT_FALSE(menu->IsPaused()); // 0
    app.PauseState(true);
    EXPECT_TRUE(menu->IsPaused());
}

TEST_F(StatesTest, SavesAndLoadsRunInTheNextUpdateSaveFirst)
{
    // Before loading has completed a queued save writes nothing and is forgotten.
    app.Save("saves\\7");
    app.UpdateFrame();
    EXPECT_FALSE(folders.Exists("user/saves/7"));

    app.MarkLoaded();
    auto game = NewGame();
    game->GetPlayer().SetLives(5);
    app.ChangeState(game);
    Calls();
    app.Save("saves\\7");
    app.Load("saves\\7");
    EXPECT_FALSE(folders.Exists("user/saves/7"));
    auto oldRoot = app.GetRoot();
    app.UpdateFrame();
    // Read back, the game hears of the focus as it is now.
    EXPECT_EQ(Calls(),
              "save:" + UserPath("saves\\7.lua") + ";init_game:5;load:" + UserPath("saves\\7.lua") +
                  ":true;focus:true;");
    EXPECT_TRUE(folders.Exists("user/saves/7"));

    // The save's tree is in place, attached to the engine, its state current.
    ASSERT_NE(app.GetRoot(), oldRoot);
    EXPECT_EQ(app.GetRoot()->GetWidgetManager(), app.GetWidgetManager());
    auto loaded = std::dynamic_pointer_cast<kx::CGame>(app.GetCurrentState());
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, game);
    EXPECT_EQ(loaded->GetParent(), app.GetRoot().get());
    EXPECT_EQ(loaded->GetPlayer().GetLives(), 5);
    EXPECT_TRUE(loaded->IsNeedSaving());
    EXPECT_TRUE(boxes.Records().empty());
}

TEST_F(StatesTest, ADamagedOrMissingSaveLeavesTheGameAsItWas)
{
    app.MarkLoaded();
    app.ChangeState(NewGame());
    ASSERT_TRUE(app.SaveGame("saves\\2"));
    const std::string good = folders.Read("user/saves/2");
    auto root = app.GetRoot();
    auto state = app.GetCurrentState();
    Calls();

    EXPECT_FALSE(app.LoadGame("saves\\9")); // no such file: nothing happens, nothing is said
    EXPECT_TRUE(boxes.Records().empty());

    for (size_t cut : {good.size() - 1, good.size() / 2, size_t(40)}) {
        folders.Write("user/saves/2", good.substr(0, cut));
        EXPECT_FALSE(app.LoadGame("saves\\2")) << cut;
        EXPECT_EQ(app.GetRoot(), root) << cut;
        EXPECT_EQ(app.GetCurrentState(), state) << cut;
        EXPECT_EQ(root->GetWidgetManager(), app.GetWidgetManager()) << cut;
        // Objects read before the damage never reached the scripts.
        EXPECT_EQ(Calls(), "") << cut;
        ASSERT_EQ(boxes.Records().size(), 1u) << cut;
        EXPECT_EQ(boxes.Records()[0].caption, "Message");
        EXPECT_NE(boxes.Records()[0].text.find("damaged"), std::string::npos);
        boxes.Clear();
    }

    // Bad values in the save, and what is no file of the user's own at its name: refused with
    // the reason, without waiting (a FIFO that no one writes would block a plain open for ever).
    kx::CPlayer& player = std::dynamic_pointer_cast<kx::CGame>(state)->GetPlayer();
    player.SetLevel(0);
    ASSERT_TRUE(app.SaveGame("saves\\3"));
    player.SetLevel(1);
    Calls();
    ::unlink(folders.Dir().File("user/saves/2").c_str());
    qvtest::MakeFifo(folders.Dir().File("user/saves/2"));
    ASSERT_EQ(qvtest::RunWithin(10, [&] { return app.LoadGame("saves\\2") ? 1 : 7; }), 7) << "the load waited";
    struct Refused {
        const char* name;
        std::string why;
    } refused[] = {
        {"saves\\3",
         "The saved game " + UserPath("saves/3") +
             " is damaged and was not loaded: the player's level (0) is out of range"},
        {"saves\\2",
         "The saved game " + UserPath("saves/2") +
             " is damaged and was not loaded: the file cannot be read: it is not a regular file"},
    };
    for (const Refused& r : refused) {
        boxes.Clear();
        EXPECT_FALSE(app.LoadGame(r.name)) << r.name;
        EXPECT_EQ(app.GetRoot(), root) << r.name;
        EXPECT_EQ(Calls(), "") << r.name;
        ASSERT_EQ(boxes.Records().size(), 1u) << r.name;
        EXPECT_EQ(boxes.Records()[0].text, r.why);
    }

    // Names may not leave the per-user folder.
    for (const char* name : {"..\\x", "/tmp/x", ""}) {
        EXPECT_FALSE(app.SaveGame(name)) << name;
        EXPECT_FALSE(app.LoadGame(name)) << name;
    }
    EXPECT_EQ(app.GetRoot(), root);
}

// A save holds no code: a save slot whose particle action carries script text is refused before
// any of it can run, and the game goes on as it was.
TEST_F(StatesTest, ASaveCarryingCodeIsRefused)
{
    zr::lua::CLua effects("effects machine");
    ASSERT_TRUE(effects.DoString("ran = 0"));
    app.MarkLoaded();
    auto game = NewGame();
    auto widget = std::make_shared<zr::gui::CParticleWidget>("fx", 1);
    auto node = std::make_shared<zr::graphics::CParticleNode>();
    node->SetEternal(true);
    node->AddAction(std::make_shared<zr::graphics::CLuaStringAction>(&effects, "ran = ran + 1"));
    widget->AddParticleNode(node);
    widget->Start();
    game->AddWidget(widget);
    app.ChangeState(game);
    ASSERT_TRUE(app.SaveGame("saves\\2"));
    const std::string saved = folders.Read("user/saves/2");
    EXPECT_EQ(saved.find("ran = ran"), std::string::npos);

    // The action's text put back into the save, as a hex editor would.
    const std::string id = "effects machine";
    const auto text = [](const std::string& t) {
        const int32_t n = static_cast<int32_t>(t.size());
        return std::string(reinterpret_cast<const char*>(&n), 4) + t;
    };
    const size_t at = saved.find(text(id) + text(""));
    ASSERT_NE(at, std::string::npos);
    folders.Write("user/saves/2",
                  saved.substr(0, at) + text(id) + text("ran = ran + 1000") + saved.substr(at + id.size() + 8));
    auto root = app.GetRoot();
    Calls();
    EXPECT_FALSE(app.LoadGame("saves\\2"));
    EXPECT_EQ(app.GetRoot(), root);
    for (int i = 0; i < 3; ++i)
        app.GetRoot()->Update(10);
    EXPECT_EQ(Calls(), "");
    lua_State* L = effects.GetLuaState();
    lua_getglobal(L, "ran");
    EXPECT_LT(lua_tonumber(L, -1), 1000);
    lua_pop(L, 1);
    ASSERT_EQ(boxes.Records().size(), 1u);
    EXPECT_EQ(boxes.Records()[0].text,
              "The saved game " + UserPath("saves/2") +
                  " is damaged and was not loaded: it holds script code (the "
                  "text of a particle action); a save may not carry code");
}

// The scripts that run while a save is read stay within the instruction limit; past the read,
// scripts run as long as they like.
TEST_F(StatesTest, ScriptsReadingASaveRunWithinTheLimits)
{
    app.MarkLoaded();
    app.ChangeState(NewGame());
    ASSERT_TRUE(app.SaveGame("saves\\2"));
    app.Lua("function lua_load(path, root) note('load') while true do end end");
    Calls();
    EXPECT_TRUE(app.LoadGame("saves\\2"));
    EXPECT_NE(Calls().find(";load;"), std::string::npos);
    const std::string shown = qvtest::Messages(boxes);
    EXPECT_NE(shown.find(zr::lua::ReadLimits::InstructionLimitMessage()), std::string::npos) << shown;
    EXPECT_TRUE(app.Lua("local s = 0 for i = 1, 6000000 do s = s + i end"));
    EXPECT_TRUE(boxes.Records().empty());
}

TEST_F(StatesTest, ShutdownCallsTheScriptOnceLoadedAndNotWhileSuppressed)
{
    // A script's shutdown that asks to shut down again does not run twice.
    app.Lua("function shutdown() note('shutdown') the_app:Shutdown() end\n"
            "function keep_app(a) the_app = a end");
    zr::lua::CallLuaFunction(app.GetLua(), "keep_app", static_cast<kx::CApplication*>(&app));
    app.mShutdownSuppressed = true;
    app.MarkLoaded();
    app.Shutdown();
    EXPECT_FALSE(app.IsShutDown());
    EXPECT_EQ(Calls(), "");
    app.mShutdownSuppressed = false;
    app.Shutdown();
    app.Shutdown();
    EXPECT_EQ(Calls(), "shutdown;");
    EXPECT_TRUE(app.IsShutDown());
    EXPECT_TRUE(boxes.Records().empty());
}

TEST_F(StatesTest, ShutdownAfterAFailedLoadCallsNoScript)
{
    // The scripts' start file is never read when loading fails: no "shutdown" exists to call.
    app.MarkLoadingFailed();
    app.Shutdown();
    EXPECT_TRUE(app.IsShutDown());
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(boxes.Records().empty());
}

TEST_F(StatesTest, ShutdownBeforeLoadingCallsNoScript)
{
    app.Shutdown();
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(app.IsShutDown());
}

TEST_F(StatesTest, FocusReachesTheGameAndPausesTheTreeOnceLoaded)
{
    auto game = NewGame();
    app.ChangeState(game);
    Calls();
    app.OnDeactivated(); // before loading: nothing
    EXPECT_FALSE(app.GetRoot()->IsPaused());
    app.MarkLoaded();
    app.OnDeactivated();
    EXPECT_TRUE(app.GetRoot()->IsPaused());
    app.OnActivated();
    EXPECT_FALSE(app.GetRoot()->IsPaused());
    EXPECT_EQ(Calls(), "focus:false;focus:true;");
}

// A game saved while the program had no focus goes by the focus as it is when it is read back:
// its tree pauses only without the focus, and the scripts hear which it is.
TEST_F(StatesTest, AGameReadBackGoesByTheFocusAsItIsThen)
{
    app.MarkLoaded();
    app.ChangeState(NewGame());
    app.SetHasFocus(false);
    app.OnDeactivated();
    ASSERT_TRUE(app.SaveGame("saves\\4"));
    const struct {
        bool focus;
        const char* heard;
    } cases[] = {{true, "focus:true;"}, {false, "focus:false;"}, {true, "focus:true;"}};
    for (const auto& c : cases) {
        app.SetHasFocus(c.focus);
        Calls();
        ASSERT_TRUE(app.LoadGame("saves\\4"));
        const std::string calls = Calls();
        EXPECT_EQ(calls.substr(calls.size() - std::min(calls.size(), std::strlen(c.heard))), c.heard) << calls;
        EXPECT_EQ(app.GetRoot()->IsPaused(), !c.focus);
    }
    EXPECT_TRUE(boxes.Records().empty());
}

// A change of focus and a game read back follow one rule: the tree pauses without the focus, and
// the scripts hear of it, or have the missing on_game_focus reported as any missing hook is.
TEST_F(StatesTest, AChangeOfFocusAndAGameReadBackFollowOneRule)
{
    app.Lua("function init_game(g, p) end function lua_load(path, root) end");
    app.MarkLoaded();
    app.ChangeState(NewGame());
    ASSERT_TRUE(app.SaveGame("saves\4"));
    const struct {
        const char* scripts;
        const char* heard;
        bool reported;
    } cases[] = {
        {"function on_game_focus(f) note('focus:' .. tostring(f)) end", "focus:false;", false},
        {"on_game_focus = nil", "", true},
    };
    const struct {
        const char* name;
        std::function<bool()> run;
    } paths[] = {
        {"the focus lost", [&] { return app.OnDeactivated(), true; }},
        {"a game read back without the focus", [&] { return app.LoadGame("saves\4"); }},
    };
    for (const auto& c : cases) {
        app.Lua(c.scripts);
        for (const auto& path : paths) {
            // A game in play with the focus, read back afresh so that no pause is left over.
            app.SetHasFocus(true);
            ASSERT_TRUE(app.LoadGame("saves\4"));
            Calls();
            boxes.Clear();
            app.SetHasFocus(false);
            ASSERT_TRUE(path.run()) << path.name;
            EXPECT_TRUE(app.GetRoot()->IsPaused()) << path.name;
            EXPECT_EQ(Calls(), c.heard) << c.scripts << ", " << path.name;
            const std::string shown = qvtest::Messages(boxes);
            EXPECT_EQ(shown.find("attempt to call") != std::string::npos, c.reported)
                << c.scripts << ", " << path.name << ": " << shown;
        }
    }
}

TEST_F(StatesTest, TheStateFileIsWrittenOnlyWhenItWasRead)
{
    kx::CProfileManager::Instance().CreateProfile("Ann");
    app.SaveStateBeforeExit(); // never read this run: the file on disk is not replaced
    EXPECT_FALSE(folders.Exists("user/saves/state"));
    app.LoadProfilesAndRecords("saves\\state"); // no file: what there is stays
    kx::CProfileManager::Instance().CreateProfile("Bob");
    app.SaveStateBeforeExit();
    ASSERT_TRUE(folders.Exists("user/saves/state"));

    ResetProfiles();
    app.LoadProfilesAndRecords("saves\\state");
    ASSERT_EQ(kx::CProfileManager::Instance().EnumProfiles(), 2u);
    EXPECT_EQ(kx::CProfileManager::Instance().GetProfile(1u)->GetName(), "Bob");
}

// A profile made, chosen or given a save number, and a score entered, reach the disk at the end
// of that update, not only when the program ends; an update that changed nothing writes nothing.
TEST_F(StatesTest, TheStateFileIsWrittenWhenAProfileOrAScoreChanges)
{
    auto& profiles = kx::CProfileManager::Instance();
    profiles.CreateProfile("Ann");
    app.SaveStateWhenChanged(); // never read this run: nothing is written
    EXPECT_FALSE(folders.Exists("user/saves/state"));
    app.LoadProfilesAndRecords("saves\\state");
    app.SaveStateWhenChanged(); // as read
    EXPECT_FALSE(folders.Exists("user/saves/state"));

    const std::function<void()> changes[] = {
        [&] { profiles.CreateProfile("Bob"); },
        [&] { profiles.SetCurrentProfile("Bob"); },
        [&] { profiles.GetCurrentProfile()->PrepareSave(); },
        [&] { kx::CRecords::Instance().AddRecord("Bob", 70, "1 - 2", 0, 50); },
        [&] { profiles.DeleteProfile("Ann"); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        changes[i]();
        app.SaveStateWhenChanged();
        ASSERT_TRUE(folders.Exists("user/saves/state")) << "change " << i;
        EXPECT_EQ(folders.Read("user/saves/state"), kx::CurrentStateBytes()) << "change " << i;
        ASSERT_TRUE(plat::RemoveFile(UserPath("saves/state")));
        app.SaveStateWhenChanged();
        EXPECT_FALSE(folders.Exists("user/saves/state")) << "change " << i << " written twice";
    }
    EXPECT_TRUE(boxes.Records().empty());
    kx::CRecords empty(kx::CRecords::Instance().FillerName());
    kx::CRecords::Instance().TakeStored(empty);
}

// An update looks at change counts, never at the state's bytes: however large the state, an
// update costs nothing until a call of the game or of a script changes it, and the update after
// that change writes it once.
TEST_F(StatesTest, UpdatesSerialiseTheStateOnlyAfterAChange)
{
    auto& profiles = kx::CProfileManager::Instance();
    profiles.CreateProfile("Ann");
    app.LoadProfilesAndRecords("saves\\state");
    const auto updates = [&] {
        const uint64_t before = kx::StateFileBytesCount();
        for (int i = 0; i < 100; ++i)
            app.SaveStateWhenChanged();
        return kx::StateFileBytesCount() - before;
    };
    const std::function<bool()> changes[] = {
        [&] {
            profiles.CreateProfile("Bob");
            return true;
        },
        [&] { return app.Lua("profile_manager():CreateProfile('Cid')"); },
        [&] { return app.Lua("profile_manager():SetCurrentProfile('Cid')"); },
        [&] { return app.Lua("profile_manager():GetCurrentProfile():SetName('Dee')"); },
        [&] { return app.Lua("profile_manager():GetCurrentProfile():EnableHints(false)"); },
        [&] { return app.Lua("profile_manager():GetCurrentProfile():SetGodImage(2, 'IMAGE_GOD')"); },
        [&] { return app.Lua("profile_manager():GetCurrentProfile():PrepareSave()"); },
        [&] { return app.Lua("profile_manager():GetCurrentProfile():ClearSave()"); },
        [&] { return app.Lua("records_manager():AddRecord('Dee', 40, '1 - 1', 0, 10)"); },
        [&] { return app.Lua("records_manager():GetRecord(0, 0).name = 'Eve'"); },
        [&] { return app.Lua("records_manager():SetUrl('http://127.0.0.1:9/')"); },
        [&] { return app.Lua("records_manager():ClearRecords()"); },
        [&] { return app.Lua("profile_manager():DeleteProfile('Ann')"); },
    };
    for (size_t i = 0; i < std::size(changes); ++i) {
        EXPECT_EQ(updates(), 0u) << "before change " << i;
        ASSERT_TRUE(changes[i]()) << "change " << i;
        EXPECT_EQ(updates(), 1u) << "change " << i;
        EXPECT_EQ(folders.Read("user/saves/state"), kx::CurrentStateBytes()) << "change " << i;
    }
    // Setting what is already there changes nothing.
    ASSERT_TRUE(app.Lua("profile_manager():SetCurrentProfile('Dee') profile_manager():GetProfile(1):SetName('Dee') "
                        "records_manager():SetUrl('http://127.0.0.1:9/') records_manager():GetRecord(0, 0).score = 0"));
    EXPECT_EQ(updates(), 0u);
    EXPECT_TRUE(boxes.Records().empty());
    kx::CRecords empty(kx::CRecords::Instance().FillerName());
    kx::CRecords::Instance().TakeStored(empty);
}

TEST_F(StatesTest, CleanupWritesTheStateThenLeavesTheGameWithItsSave)
{
    app.LoadProfilesAndRecords("saves\\state");
    CurrentProfile(true);
    app.MarkLoaded();
    app.ChangeState(NewGame());
    Calls();
    app.ShutdownCleanup();
    EXPECT_TRUE(folders.Exists("user/saves/state"));
    EXPECT_TRUE(folders.Exists("user/saves/1"));
    EXPECT_EQ(app.GetCurrentState(), nullptr);
    EXPECT_EQ(app.GetRoot(), nullptr);
    EXPECT_EQ(app.GetLua().GetLuaState(), nullptr);
}
