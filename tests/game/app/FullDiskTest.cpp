// The game on real file systems that are full or nearly full: a tmpfs of its own over the data
// folder and one over the settings folder of a scratch home, played by the playthrough driver
// (tests/playthrough/full_*.steps fill them). A save the disk refuses is told in one box and
// leaves the last save whole, its player file with it; a player file refused at a new game's start
// is no script error; settings that cannot be written are told at the exit, and the settings
// files stay as they were. Where mounting is refused the tests are skipped.
#include "common/HostileFiles.h"
#include "common/TempDir.h"
#include "game/app/PlayInHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every file below the folder with its bytes, the driver's filler left out.
std::map<std::string, std::string> FilesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file() || e.path().filename() == ".playthrough-filler")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// A scratch home whose data folder lies on a tmpfs of 2 MB and whose settings folder on one of
// 256 KB, as small as a player's nearly full disk yet room for what the game keeps.
class FullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"config", "data", "runtime"})
            ASSERT_EQ(::mkdir(mHome.File(sub).c_str(), 0700), 0);
        for (auto [disk, sub, kb] : {std::tuple(&mData, "data", 2048), std::tuple(&mConfig, "config", 256)})
            if (const std::string refused = disk->Tmpfs(mHome.File(sub), kb, 0700); !refused.empty())
                GTEST_SKIP() << "this process may not mount a tmpfs on " << mHome.File(sub) << " (" << refused << ")";
    }

    // Plays the runs in the home (tests/playthrough/RUN.steps); the driver's exit status.
    int Play(std::initializer_list<const char*> runs) const { return qvtest::PlayInHome(mHome.Path(), runs); }

    std::string ConfigFolder() const { return mHome.File("config"); }

    qvtest::TempDir mHome;
    // Unmounted before the home goes.
    qvtest::ScopedMount mData, mConfig;
};

using FullDiskSaveAndQuit = FullDisk;
using FullDiskLevelWon = FullDisk;
using FullSettingsDisk = FullDisk;

TEST_F(FullDiskSaveAndQuit, ShowsOneBoxAndKeepsTheSaveWhole)
{
    EXPECT_EQ(Play({"first_run", "full_disk_save_and_quit"}), 0);
}

TEST_F(FullDiskSaveAndQuit, ANewGameShowsNoScriptErrorForItsPlayerFile)
{
    EXPECT_EQ(Play({"first_run", "full_disk_new_game"}), 0);
}

// On the old code the state file was written at every exit: a full disk showed a box for an Exit
// that changed nothing.
TEST_F(FullDiskSaveAndQuit, AnExitThatChangedNothingWritesNothingAndSaysNothing)
{
    EXPECT_EQ(Play({"first_run", "full_disk_exit_unchanged"}), 0);
}

TEST_F(FullDiskLevelWon, KeepsThePlayerFileBesideTheSaveItGoesWith)
{
    EXPECT_EQ(Play({"first_run", "full_disk_level_won"}), 0);
}

TEST_F(FullSettingsDisk, ChangedSettingsThatCannotBeWrittenAreToldAtTheExit)
{
    ASSERT_EQ(Play({"first_run"}), 0);
    const std::map<std::string, std::string> before = FilesBelow(ConfigFolder());
    ASSERT_FALSE(before.empty());
    // Nothing changed, nothing lost: no word.
    EXPECT_EQ(Play({"full_settings_disk_unchanged"}), 0);
    EXPECT_EQ(FilesBelow(ConfigFolder()), before);
    EXPECT_EQ(Play({"full_settings_disk"}), 0);
    EXPECT_EQ(FilesBelow(ConfigFolder()), before);
}

} // namespace
