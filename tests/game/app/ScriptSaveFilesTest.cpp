// The scripts' own file beside a game save: written atomically inside the per-user folder only,
// read with a bound on its size, and the demo scripts' save and load callbacks carrying the
// board's state through a save and a load (and ignoring a damaged file).
#include "GameAppTestSupport.h"

#include "common/HostileFiles.h"

#include "framework/gui/CLoader.h"
#include "framework/lua/Persistence.h"
#include "game/app/CGame.h"
#include "game/app/ScriptSaveFiles.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

using qvtest::GameAppTest;

namespace {

class ScriptSaveFiles : public GameAppTest {
protected:
    std::string UserPath(const std::string& name) const { return Kivo::GetAppDataDirectory() + name; }
    // The demo's main script over stand-ins for the board's rules, whose state is the Lua table
    // given; a game state is current and saved as saves\3.
    void SaveDemoGame(const std::string& boardState)
    {
        std::string mainScript;
        ASSERT_TRUE(plat::ReadWholeFile(std::string(QV_BUILT_DATA_DIR) + "/scripts/main.lua", mainScript));
        zr::lua::OpenPersistenceLibrary(app.GetLua().GetLuaState());
        ASSERT_TRUE(app.Lua(mainScript));
        ASSERT_TRUE(app.Lua("function board_saved_state() return " + boardState +
                            " end\n"
                            "function board_restore_state(s) restored = s.level .. ':' .. s.time_left .. ':' .. "
                            "s.stats.inserted end\n"
                            "function init_game(g, p) end\n"
                            "function init_and_start_game(g, p) end\n"
                            "function on_game_focus(focused) end"));
        folders.Write("games.xml", "<T><game_screen id='game'/></T>");
        loader.LoadFile("games.xml");
        app.MarkLoaded();
        app.ChangeState(std::make_shared<kx::CGame>(loader.GetTemplate("game_screen"), &app.GetLua()));
        app.Save("saves\\3");
        app.UpdateFrame();
    }
    // Loads saves\3: what the stand-in restored ("none" for nothing).
    std::string LoadDemoGame()
    {
        app.Lua("restored = 'none'");
        app.Load("saves\\3");
        app.UpdateFrame();
        return app.Global("restored");
    }
    zr::gui::CLoader loader{false};
    plat::MessageRecorder boxes;
};

TEST_F(ScriptSaveFiles, WrittenAndReadOnlyInsideThePerUserFolder)
{
    const std::string full = UserPath("saves\\4.lua");
    app.Lua("ok_rel = write_user_file('saves\\\\3.lua', 'a\\0b')\n"
            "ok_full = write_user_file('" +
            full +
            "', 'full')\n"
            "back = read_user_file('saves\\\\3.lua')\n"
            "same = back == 'a\\0b' and read_user_file('" +
            full +
            "') == 'full'\n"
            "there = user_file_exists('saves\\\\3.lua') and not user_file_exists('saves') and not "
            "user_file_exists('saves\\\\5')\n"
            "missing = read_user_file('saves\\\\5') == nil\n"
            "refused = 0\n"
            "for _, name in ipairs({ '', '..\\\\x', 'saves/../../x', '/tmp/qv-outside', '" +
            UserPath("") +
            "' }) do\n"
            "  if not write_user_file(name, 'x') and read_user_file(name) == nil then refused = refused + 1 end\n"
            "end");
    app.Lua("ok = tostring(ok_rel and ok_full and same and there and missing)");
    EXPECT_EQ(app.Global("ok"), "true");
    EXPECT_EQ(app.Global("refused"), "5");
    EXPECT_EQ(folders.Read("user/saves/3.lua"), std::string("a\0b", 3));
    struct stat st { };
    ASSERT_EQ(::stat(folders.Dir().File("user/saves/3.lua").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(plat::FileExists("/tmp/qv-outside"));
}

TEST_F(ScriptSaveFiles, AFileLargerThanTheBoundIsNotRead)
{
    folders.Write("user/saves/big.lua", std::string(size_t(kx::kMaxScriptSaveBytes) + 1, 'x'));
    app.Lua("big = tostring(read_user_file('saves\\\\big.lua'))");
    EXPECT_EQ(app.Global("big"), "nil");
}

// The file beside a save is read as every per-user file is: a FIFO (no waiting), a link or
// another user's file at its name gives nothing.
TEST_F(ScriptSaveFiles, OnlyTheUsersOwnRegularFileIsRead)
{
    folders.Write("user/saves/real.lua", "bytes");
    qvtest::MakeFifo(folders.Dir().File("user/saves/1.lua"));
    ASSERT_EQ(
        ::symlink(folders.Dir().File("user/saves/real.lua").c_str(), folders.Dir().File("user/saves/2.lua").c_str()),
        0);
    folders.Write("user/saves/3.lua", "planted");
    const bool other = qvtest::GiveToAnotherUser(folders.Dir().File("user/saves/3.lua"));
    const int read = qvtest::RunWithin(10, [&] {
        app.Lua("got = tostring(read_user_file('saves\\\\1.lua')) .. tostring(read_user_file('saves\\\\2.lua')) .. "
                "tostring(read_user_file('saves\\\\real.lua'))");
        return app.Global("got") == "nilnilbytes" ? 7 : 1;
    });
    EXPECT_EQ(read, 7) << (read < 0 ? "the read waited" : "a FIFO or link was read");
    if (other) {
        app.Lua("theirs = tostring(read_user_file('saves\\\\3.lua'))");
        EXPECT_EQ(app.Global("theirs"), "nil");
    }
}

// The board's rules check every field of the state beside a save before taking any: a value
// of the wrong kind or size (a loop bound, a sum) refuses the state with a message.
TEST_F(ScriptSaveFiles, TheBoardStateIsCheckedBeforeItIsTaken)
{
    std::string boardScript;
    ASSERT_TRUE(plat::ReadWholeFile(std::string(QV_BUILT_DATA_DIR) + "/scripts/board.lua", boardScript));
    ASSERT_TRUE(app.Lua(boardScript));
    struct Case {
        const char* state;
        const char* field; // null: taken
    } cases[] = {
        {"{ level = 2, time_left = 1500, delay = 0, clock = 10, sat = 60, world = 'sun', melted = { sun = 2 },"
         " coins_won = 5, placed = 3, score_at_start = 100, amulet_paid = false, stats = { inserted = 4 } }",
         nullptr},
        {"{ level = 3 }", nullptr},
        {"{ level = 0 }", "level"},
        {"{ level = -4 }", "level"},
        {"{ level = 1.5 }", "level"},
        {"{ level = 1e300 }", "level"},
        {"{ level = '2' }", "level"},
        {"{ time_left = 'soon' }", "time_left"},
        {"{ time_left = 0/0 }", "time_left"},
        {"{ clock = math.huge }", "clock"},
        {"{ sat = 1000 }", "sat"},
        {"{ world = 'elsewhere' }", "world"},
        {"{ melted = { sun = 1e300 } }", "melted"},
        {"{ melted = { [1] = 2 } }", "melted"},
        {"{ melted = 5 }", "melted"},
        {"{ placed = -1 }", "placed"},
        {"{ amulet_paid = 1 }", "amulet_paid"},
        {"{ stats = { inserted = 'many' } }", "stats.inserted"},
        {"{ stats = 7 }", "stats"},
    };
    for (const Case& c : cases) {
        app.Lua(std::string("ok, why = pcall(board_restore_state, ") + c.state +
                ")\n"
                "result = ok and 'taken' or why");
        const std::string expected = c.field
            ? std::string("The saved game's board was not restored: its ") + c.field + " is out of range."
            : "taken";
        EXPECT_EQ(app.Global("result"), expected) << c.state;
    }
}

// A board state beside a save that the rules refuse for the player read back with it refuses
// the whole save, as any damaged save is: one box says why, the game in place stays, and the
// save and its file are left as they were. A state that goes with its player is taken.
TEST_F(ScriptSaveFiles, ARefusedBoardStateRefusesTheWholeSave)
{
    std::string mainScript, boardScript;
    ASSERT_TRUE(plat::ReadWholeFile(std::string(QV_BUILT_DATA_DIR) + "/scripts/main.lua", mainScript));
    ASSERT_TRUE(plat::ReadWholeFile(std::string(QV_BUILT_DATA_DIR) + "/scripts/board.lua", boardScript));
    zr::lua::OpenPersistenceLibrary(app.GetLua().GetLuaState());
    ASSERT_TRUE(app.Lua(mainScript));
    ASSERT_TRUE(app.Lua(boardScript));
    ASSERT_TRUE(app.Lua("LAST_LEVEL = 3\n"
                        "function init_game(g, p) taken = 'yes' end\n"
                        "function init_and_start_game(g, p) end"));
    folders.Write("games.xml", "<T><game_screen id='game'/></T>");
    loader.LoadFile("games.xml");
    app.MarkLoaded();
    struct Case {
        int level, lives; // the player's
        const char* board;
        const char* fault; // null: taken
    } cases[] = {
        {2, 3, "{ level = 0 }", "level is out of range"},
        {2, 3, "{ level = -5 }", "level is out of range"},
        {2, 3, "{ level = 1.5 }", "level is out of range"},
        {2, 3, "{ level = 1e9 }", "level is out of range"},
        {2, 3, "{ stats = { inserted = 'x' } }", "stats.inserted is out of range"},
        {2, 3, "{ stats = { inserted = 0/0 } }", "stats.inserted is out of range"},
        {2, 3, "{ state = 'won', level = 1, delay = 1e300 }", "delay is out of range"},
        {2, 3, "{ state = 'dancing', level = 2 }", "state is unknown"},
        {2, 3, "{ state = 7, level = 2 }", "state is unknown"},
        {1, 3, "{ state = 'finished', level = 1 }", "state \"finished\" goes with a game not past its last level"},
        {2, 3, "{ state = 'finished', level = 1 }", "state \"finished\" goes with a game not past its last level"},
        {3, 3, "{ state = 'finished', level = 3 }", "state \"finished\" goes with a game not past its last level"},
        {2, 3, "{ state = 'over', level = 2 }", "state \"over\" goes with lives left"},
        {2, 3, "{ state = 'won', level = 2 }", "state \"won\" goes with a level the player has not won"},
        {2, 3, "{ state = 'between', level = 5 }", "state \"between\" goes with a level the player has not won"},
        {2, 3, "{ state = 'playing', level = 5 }", "level is not the player's"},
        {2, 3, "{ level = 9999 }", "state is missing"},
        {2, 3, "{ level = 3 }", "state is missing"},
        {2, 3, "{ level = 2, sat = 45 }", "state is missing"},
        {2, 3, "{ state = 'resuming', level = 9999 }", "level is not the player's"},
        {2, 3, "{ state = 'none', level = 3 }", "level is not the player's"},
        {2, 0, "{ state = 'over', level = 9999 }", "level is not the player's"},
        {2, 3, "{ state = 'playing', level = 2, delay = 0, sat = 45 }", nullptr},
        {2, 3, "{ state = 'won', level = 1, delay = 2500, sat = 91 }", nullptr},
        {2, 3, "{ state = 'between', level = 1, delay = -16 }", nullptr},
        {2, 0, "{ state = 'over', level = 2 }", nullptr},
        {3, 0, "{ state = 'over', level = 2 }", nullptr},
        {2, 3, "{ state = 'resuming', level = 2 }", nullptr},
        {2, 3, "{ state = 'none' }", nullptr},
        {4, 1, "{ state = 'finished', level = 3 }", nullptr},
        {2, 3, "nil", nullptr},
    };
    for (const Case& c : cases) {
        if (auto old = std::dynamic_pointer_cast<kx::CGame>(app.GetCurrentState()))
            old->SetNeedSaving(false);
        auto game = std::make_shared<kx::CGame>(loader.GetTemplate("game_screen"), &app.GetLua());
        game->GetPlayer().SetLevel(c.level);
        game->GetPlayer().SetLives(c.lives);
        app.ChangeState(game);
        app.Save("saves\\3");
        app.UpdateFrame();
        ASSERT_TRUE(app.Lua(std::string("write_user_file('saves\\\\3.lua', pluto.persist({}, { version = SAVE_VERSION, "
                                        "board = ") +
                            c.board + " }, 'data'))"));
        const std::string save = folders.Read("user/saves/3"), beside = folders.Read("user/saves/3.lua");
        ASSERT_FALSE(save.empty());
        boxes.Clear();
        app.Lua("taken = 'no'");
        app.Load("saves\\3");
        app.UpdateFrame();
        if (!c.fault) {
            EXPECT_TRUE(boxes.Records().empty()) << c.board;
            EXPECT_NE(app.GetCurrentState(), game) << c.board;
            EXPECT_EQ(app.Global("taken"), "yes") << c.board;
            continue;
        }
        ASSERT_EQ(boxes.Records().size(), 1u) << c.board;
        EXPECT_EQ(boxes.Records()[0].caption, "Message");
        EXPECT_EQ(boxes.Records()[0].text,
                  "The saved game " + UserPath("saves/3") + " is damaged and was not loaded: its board's " + c.fault +
                      ".")
            << c.board;
        EXPECT_EQ(app.GetCurrentState(), game) << c.board;
        EXPECT_EQ(app.Global("taken"), "no") << c.board;
        EXPECT_EQ(folders.Read("user/saves/3"), save) << c.board;
        EXPECT_EQ(folders.Read("user/saves/3.lua"), beside) << c.board;
    }
}

// Every state word the scripts give the board is one its check knows: a word the board takes but
// the check does not would save fine and then refuse the save on every load.
TEST_F(ScriptSaveFiles, EveryStateTheBoardTakesIsOneItsCheckKnows)
{
    std::string boardScript;
    ASSERT_TRUE(plat::ReadWholeFile(std::string(QV_BUILT_DATA_DIR) + "/scripts/board.lua", boardScript));
    ASSERT_TRUE(app.Lua(boardScript));
    std::set<std::string> words;
    const std::regex assignment("board_state\\s*=\\s*\"([^\"]*)\"");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QV_BUILT_DATA_DIR) + "/scripts")) {
        std::string script;
        ASSERT_TRUE(plat::ReadWholeFile(entry.path().string(), script)) << entry.path();
        for (std::sregex_iterator i(script.begin(), script.end(), assignment), end; i != end; ++i)
            words.insert((*i)[1]);
    }
    EXPECT_GE(words.size(), 10u);
    words.insert("dancing"); // the check's own control
    for (const std::string& word : words) {
        app.Lua("why = tostring(board_refused_state({ state = '" + word + "' }))");
        EXPECT_EQ(app.Global("why"), word == "dancing" ? "its board's state is unknown." : "nil") << word;
    }
}

TEST_F(ScriptSaveFiles, WrongArgumentsAreLuaErrors)
{
    for (const char* call :
         {"write_user_file()", "write_user_file('saves\\\\1')", "read_user_file({})", "user_file_exists()"}) {
        app.Lua(std::string("failed = tostring(not pcall(function() ") + call + " end))");
        EXPECT_EQ(app.Global("failed"), "true") << call;
    }
}

// The demo's main script saves what the board's rules hand it and gives it back after a load;
// a damaged file beside the save gives nothing back and shows no box.
TEST_F(ScriptSaveFiles, TheDemoScriptsCarryTheBoardStateThroughASave)
{
    SaveDemoGame("{ level = 2, time_left = 12345, stats = { inserted = 7 } }");
    ASSERT_TRUE(folders.Exists("user/saves/3"));
    ASSERT_TRUE(folders.Exists("user/saves/3.lua"));
    EXPECT_EQ(LoadDemoGame(), "2:12345:7");
    app.Lua("root_set = tostring(the_root ~= nil)");
    EXPECT_EQ(app.Global("root_set"), "true");

    for (const std::string& damage : {std::string("not persisted"), folders.Read("user/saves/3.lua").substr(0, 10)}) {
        folders.Write("user/saves/3.lua", damage);
        EXPECT_EQ(LoadDemoGame(), "none");
    }
    EXPECT_TRUE(boxes.Records().empty());
}

// The demo scripts read their file in the data mode: a file holding more than plain values (a
// metatable whose lookups answer for the board, a value rebuilt by a script's function) gives
// nothing back, and nothing of it runs.
TEST_F(ScriptSaveFiles, TheDemoScriptsReadPlainValuesOnly)
{
    SaveDemoGame("{ level = 2, time_left = 5, stats = { inserted = 3 } }");
    ASSERT_EQ(LoadDemoGame(), "2:5:3");
    ::mkdir("scripts", 0755);
    folders.Write("scripts/planted.lua",
                  "function rebuild() ran = true return { level = 7, time_left = 1, "
                  "stats = { inserted = 1 } } end");
    app.GetLua().LoadScript("scripts\\planted.lua");
    ASSERT_TRUE(app.Lua("planted = {\n"
                        "  pluto.persist({}, { version = SAVE_VERSION, board = setmetatable({},\n"
                        "    { __index = { level = 7, time_left = 1, stats = { inserted = 1 } } }) }, 'full'),\n"
                        "  pluto.persist({}, { version = SAVE_VERSION, board = setmetatable({},\n"
                        "    { __persist = function() return rebuild end }) }, 'full'),\n"
                        "}"));
    for (int i = 1; i <= 2; ++i) {
        app.Lua("write_user_file('saves\\\\3.lua', planted[" + std::to_string(i) + "])");
        EXPECT_EQ(LoadDemoGame(), "none") << i;
    }
    EXPECT_EQ(app.Global("ran"), "nil");
    EXPECT_TRUE(boxes.Records().empty());
}

} // namespace
