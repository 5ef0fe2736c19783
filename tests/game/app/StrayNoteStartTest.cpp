// The real game, played by the playthrough driver in a scratch home, starts over a note of
// pending renames that someone put in the saves folder: it names a link as the new game save and
// a folder as the new scripts' file. The note is none of the game's: the start shows no box and
// renames nothing over the save, Continue brings the game as it was saved, the next save and
// quit is kept whole, and the link and the folder stay where they were.
#include "common/TempDir.h"
#include "game/app/PlayInHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Is(const std::string& path, mode_t kind)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

TEST(UnfinishedSaveStrayNote, NamingALinkAndAFolderCostsNoGame)
{
    qvtest::TempDir home;
    for (const char* sub : {"config", "data", "runtime"})
        ASSERT_EQ(::mkdir(home.File(sub).c_str(), 0700), 0);
    ASSERT_EQ(qvtest::PlayInHome(home.Path(), {"first_run"}), 0);
    const std::string saves = home.File("data/Dorvik Tolmerry/Quorvanta/saves/");
    const std::string oldSave = Read(saves + "1"), oldLua = Read(saves + "1.lua");
    ASSERT_FALSE(oldSave.empty()) << "the first run saved no game";

    const std::string link = saves + ".1.AAAAAAAAAAAA.tmp", folder = saves + ".1.lua.BBBBBBBBBBBB.tmp";
    {
        std::ofstream(home.File("elsewhere")) << "not a save";
        std::ofstream(saves + ".pending-renames")
            << "renames 1\n.1.AAAAAAAAAAAA.tmp\t1\n.1.lua.BBBBBBBBBBBB.tmp\t1.lua\n";
    }
    ASSERT_EQ(::symlink(home.File("elsewhere").c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    // Continue without a box, then killed: the game as the first run saved it.
    ASSERT_EQ(qvtest::PlayInHome(home.Path(), {"stray_note_continued"}), 0);
    EXPECT_TRUE(Is(saves + "1", S_IFREG));
    EXPECT_EQ(Read(saves + "1"), oldSave) << "a start put something else in place of the save";
    EXPECT_EQ(Read(saves + "1.lua"), oldLua) << "a start put something else in place of the save";

    // Saved and quit: the new save is kept, every later start takes it.
    ASSERT_EQ(qvtest::PlayInHome(home.Path(), {"stray_note_saved", "stray_note_continued"}), 0);
    EXPECT_TRUE(Is(saves + "1", S_IFREG));
    EXPECT_NE(Read(saves + "1"), oldSave) << "the save and quit was not kept";
    EXPECT_TRUE(Is(link, S_IFLNK)) << "the link the note named was not left as it was";
    EXPECT_TRUE(Is(folder, S_IFDIR)) << "the folder the note named was not left as it was";
    EXPECT_TRUE(Is(saves + ".pending-renames.not-ours", S_IFREG)) << "the note was not set aside";
    EXPECT_EQ(Read(home.File("elsewhere")), "not a save");
}

} // namespace
