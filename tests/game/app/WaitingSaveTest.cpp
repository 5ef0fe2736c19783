// A save committed but left waiting in its temporary files, because a folder appeared at a name
// it still owes (its files are read where they wait), blocks no other save: another profile's
// save is kept and the waiting one loses nothing; the same profile's save is refused, naming the
// folder and the save behind it. What no disk refused is not said as the disk's: a note whose lock
// another program holds, or something at the note's name that cannot be set aside because every
// name for it was taken in a race. Looking for the words changes nothing on the disk.
#include "GameAppTestSupport.h"

#include "common/ShownMessages.h"
#include "common/TestFiles.h"
#include "common/WriterChecks.h"

#include "framework/gui/CLoader.h"
#include "game/app/CGame.h"
#include "game/app/RefusedUserFiles.h"
#include "platform/fs/FileCalls.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>

namespace {

class WaitingSave : public qvtest::GameAppTest {
protected:
    WaitingSave()
    {
        folders.Write("states.xml", "<T><game_screen id='game'/></T>");
        loader.LoadFile("states.xml");
        app.MarkLoaded();
        // A save's three files, as the game's scripts write them, new at every save.
        app.Lua("function init_and_start_game(g, p) end\n"
                "function init_game(g, p) end\n"
                "function on_game_focus(f) end\n"
                "saved = 0\n"
                "function lua_save(path)\n"
                "  saved = saved + 1\n"
                "  write_user_file(path, 'scripts ' .. saved)\n"
                "  write_user_file(string.sub(path, 1, -5) .. '.player', 'player ' .. saved)\n"
                "end");
        game = std::make_shared<kx::CGame>(loader.GetTemplate("game_screen"), &app.GetLua());
        app.ChangeState(game);
        // Held, as a running game holds it: reads find a waiting save's files where they wait.
        held = plat::IsUsable(plat::HoldPrivateFolder(User()));
    }
    ~WaitingSave() override
    {
        if (held)
            plat::ReleasePrivateFolder(User());
    }

    static std::string User() { return Kivo::GetAppDataDirectory(); }
    static std::string Saves() { return User() + "saves/"; }

    // Saves 1, then saves it again with a folder put at saves/1 just before the renames: the new
    // save is committed and waits in its temporary files.
    void LeaveSaveWaiting()
    {
        ASSERT_TRUE(held);
        ASSERT_TRUE(app.SaveGame("saves\\1"));
        game->GetPlayer().SetLives(game->GetPlayer().GetLives() + 1); // something new to save
        bool placed = false;
        {
            plat::FileCallTrace trace;
            trace.Start();
            trace.BeforeEach([&](const plat::FileCallTrace::Call& call) {
                if (placed || call.kind != plat::FileCall::Rename || call.name != "1")
                    return;
                placed = ::unlink((Saves() + "1").c_str()) == 0 && ::mkdir((Saves() + "1").c_str(), 0700) == 0;
                folders.Write("user/saves/1/the player's", "kept");
            });
            EXPECT_TRUE(app.SaveGame("saves\\1"));
        }
        ASSERT_TRUE(placed) << "the save made no rename of saves/1";
        EXPECT_EQ(qvtest::Messages(boxes),
                  "Message: The game was saved to " + Saves() + "1, but a folder stands at " + Saves() +
                      "1: it is read as it was saved, and put in place at the first start "
                      "after that folder is gone.\n");
        ASSERT_TRUE(qvtest::Exists(Saves() + ".pending-renames")) << "no save waits";
        waiting = Waiting();
        ASSERT_EQ(waiting.size(), 3u) << "the save's three files do not all wait";
        boxes.Clear();
    }

    // The temporary files in the saves folder with their bytes.
    static std::map<std::string, std::string> Waiting()
    {
        std::map<std::string, std::string> temps;
        for (const std::string& name : qvtest::FolderNames(Saves()))
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
                temps[name] = qvtest::ReadFile(Saves() + name);
        return temps;
    }

    // Every name in the saves folder and below it, with a file's bytes.
    static std::map<std::string, std::string> Everything(const std::string& folder = Saves())
    {
        std::map<std::string, std::string> all;
        for (const std::string& name : qvtest::FolderNames(folder)) {
            struct stat st;
            if (::lstat((folder + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                for (const auto& [below, bytes] : Everything(folder + name + "/"))
                    all[name + "/" + below] = bytes;
                all[name + "/"] = "";
            } else {
                all[name] = qvtest::ReadFile(folder + name);
            }
        }
        return all;
    }

    // What a reader finds at the save's name.
    static std::string Read(const std::string& name)
    {
        std::string bytes;
        return plat::ReadPrivateFile(Saves() + name, bytes, 1 << 20) ? bytes : "(nothing)";
    }

    zr::gui::CLoader loader{false};
    std::shared_ptr<kx::CGame> game;
    plat::MessageRecorder boxes;
    bool held = false;
    std::map<std::string, std::string> waiting;
};

TEST_F(WaitingSave, AnotherProfilesSaveIsKeptAndTheWaitingOneLosesNothing)
{
    LeaveSaveWaiting();
    const std::string waitingSave = Read("1");
    ASSERT_NE(waitingSave, "(nothing)");

    EXPECT_TRUE(app.SaveGame("saves\\2"));
    EXPECT_EQ(qvtest::Messages(boxes), "");
    EXPECT_EQ(folders.Read("user/saves/2.lua"), "scripts 3");
    EXPECT_EQ(folders.Read("user/saves/2.player"), "player 3");
    EXPECT_EQ(Everything().count("1/the player's"), 1u) << "what stands in the way is the player's";
    // The waiting save: every file of it still waits, and is read where it waits.
    EXPECT_EQ(Waiting(), waiting);
    EXPECT_EQ(Read("1"), waitingSave);

    // The player takes the folder away: the next start puts the waiting save in place.
    plat::ReleasePrivateFolder(User());
    held = false;
    ASSERT_TRUE(plat::RemoveFolderTree(Saves() + "1"));
    std::vector<plat::UnfinishedSave> unfinished;
    ASSERT_TRUE(plat::IsUsable(plat::HoldPrivateFolder(User(), nullptr, &unfinished)));
    held = true;
    EXPECT_TRUE(unfinished.empty());

    EXPECT_EQ(folders.Read("user/saves/1"), waitingSave);
    EXPECT_EQ(Waiting(), (std::map<std::string, std::string>()));
    EXPECT_FALSE(qvtest::Exists(Saves() + ".pending-renames"));
    EXPECT_EQ(folders.Read("user/saves/2.lua"), "scripts 3");
}

TEST_F(WaitingSave, TheSameProfilesSaveNamesTheFolderAndChangesNothing)
{
    LeaveSaveWaiting();
    const std::map<std::string, std::string> before = Everything();
    EXPECT_FALSE(app.SaveGame("saves\\1"));
    EXPECT_EQ(qvtest::Messages(boxes),
              "Message: The game could not be saved to " + Saves() +
                  "1: a folder stands in its place, and an earlier save waits behind it. The last save is kept.\n");
    EXPECT_EQ(Everything(), before);

    // The words are found by looks alone: no call that could change the disk.
    plat::FileCallTrace trace;
    trace.Start();
    const Kivo::NotSavedReports::Refusal refusal =
        kx::RefusedUserFiles("game", Saves() + "1", plat::WriteError::FolderAt(Saves() + "1", true));
    EXPECT_TRUE(refusal.lastKept) << "the waiting save is the last one, and it is kept";
    for (const plat::FileCallTrace::Call& call : trace.Calls())
        EXPECT_TRUE(call.kind == plat::FileCall::Look || call.kind == plat::FileCall::Open)
            << plat::FileCallName(call.kind) << " " << call.name;
}

TEST_F(WaitingSave, ANoteAnotherProgramHoldsIsNotSaidAsTheDisks)
{
    LeaveSaveWaiting();
    const int note = ::open((Saves() + ".pending-renames").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(note, 0);
    ASSERT_EQ(::flock(note, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(app.SaveGame("saves\\2"));
    ::close(note);
    EXPECT_EQ(qvtest::Messages(boxes),
              "Message: The game could not be saved to " + Saves() + "2: another save was being put in place there.\n");
    EXPECT_EQ(Waiting(), waiting);
}

// Something that is none of the game's at the note's name, and each name it would be set aside
// under taken between the look and the rename: nothing there is replaced, and the refusal names
// what stays in the way.
TEST_F(WaitingSave, EveryNameToSetANoteAsideTakenInARaceIsNotSaidAsTheDisks)
{
    folders.Write("user/saves/.pending-renames", "the player's own notes\n");
    std::map<std::string, std::string> planted;
    {
        plat::FileCallTrace trace;
        trace.Start();
        trace.BeforeEach([&](const plat::FileCallTrace::Call& call) {
            if (call.kind != plat::FileCall::Rename || call.name.rfind(".pending-renames.not-ours", 0) != 0)
                return;
            const std::string bytes = "planted " + std::to_string(planted.size());
            folders.Write("user/saves/" + call.name, bytes);
            planted[call.name] = bytes;
        });
        EXPECT_FALSE(app.SaveGame("saves\\1"));
    }
    EXPECT_EQ(qvtest::Messages(boxes),
              "Message: The game could not be saved to " + Saves() +
                  "1: something that is none of the game's stands at " + Saves() + ".pending-renames.\n");
    ASSERT_FALSE(planted.empty());
    for (const auto& [name, bytes] : planted)
        EXPECT_EQ(folders.Read("user/saves/" + name), bytes) << name << " was replaced";
    EXPECT_EQ(folders.Read("user/saves/.pending-renames"), "the player's own notes\n");
}

} // namespace
