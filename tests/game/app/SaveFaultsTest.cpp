// Every file call of a game save, on the save-and-quit path and on the level-won path, refused
// once, refused from then on, and the process ended at it: the real game, played by the
// playthrough driver in a scratch home (tests/playthrough/save_faults.steps and
// level_won_faults.steps; the driver counts and refuses the calls through the file layer's own
// seam). After each, a start finds one whole save, the one before or the new one, and Continue
// takes it with no box. The refusals of one path are played in one game, case after case, each
// followed by what a start does to the per-user folder; each kill ends a game, and the next
// game's start is the check.
#include "common/TempDir.h"
#include "common/TestFiles.h"
#include "common/WriterChecks.h"
#include "game/app/PlayInHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

// A call as the driver records it ("rename 1.lua") that changes what is on the disk: a new
// (temporary) file, a write, a rename, a removal or a new folder.
bool ChangesTheDisk(const std::string& call)
{
    const bool made = call.rfind("open ", 0) == 0 && call.size() > 4 && call.compare(call.size() - 4, 4, ".tmp") == 0;
    for (const char* kind : {"write ", "rename ", "remove ", "make folder "})
        if (call.rfind(kind, 0) == 0)
            return true;
    return made;
}

class SaveFaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* sub : {"config", "data", "runtime"})
            ASSERT_EQ(::mkdir(mHome.File(sub).c_str(), 0700), 0);
    }

    // Plays the runs in the home with the environment added; the driver's exit status.
    int Play(std::initializer_list<const char*> runs, const std::vector<std::string>& environment = {}) const
    {
        return qvtest::PlayInHome(mHome.Path(), runs, environment);
    }

    // The file calls of the run's save (from its fault-start to its fault-stop), one a line.
    std::vector<std::string> Calls(const char* run) const
    {
        const std::string file = mHome.File("calls");
        EXPECT_EQ(Play({run}, {"QV_PLAYTHROUGH_FAULT_RECORD=" + file}), 0) << "the run without faults";
        std::ifstream in(file);
        std::vector<std::string> calls;
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        return calls;
    }

    // The calls of the run's save, checked to be a save's with its files beside it.
    std::vector<std::string> SaveCalls(const char* run) const
    {
        const std::vector<std::string> calls = Calls(run);
        EXPECT_GE(calls.size(), 12u) << "too few file calls for a save with its two files beside it";
        for (const char* kind : {"open ", "write ", "sync ", "rename ", "remove "}) {
            bool seen = false;
            for (const std::string& call : calls)
                seen = seen || call.rfind(kind, 0) == 0;
            EXPECT_TRUE(seen) << "the save makes no " << kind << "call";
        }
        return calls;
    }

    // Every call refused once and from then on, case after case in one game.
    void Refusals(const char* run) const
    {
        const std::vector<std::string> calls = SaveCalls(run);
        // Each error a disk gives, taken in turn: the game tells none from another.
        const int errors[] = {ENOSPC, EIO, EROFS, EDQUOT};
        std::string refusals;
        size_t turn = 0;
        for (size_t i = 0; i < calls.size(); ++i)
            for (const char* way : {"once", "on"})
                refusals += std::to_string(i) + " " + way + " " + std::to_string(errors[turn++ % 4]) + ";";
        EXPECT_EQ(Play({run}, {"QV_PLAYTHROUGH_FAULTS=" + refusals}), 0) << "a refusal left no whole save";
    }

    // The process ended at the calls, a game each; the next game's start is the check. A kill
    // leaves on the disk what the calls before it did: a kill at a look-up, a read or a flush
    // leaves what a kill at the next call that changes the disk leaves (a temporary file made, a
    // write, a rename, a removal), so the process is ended at each of those and once after the last.
    void Kills(const char* run) const
    {
        const std::vector<std::string> calls = SaveCalls(run);
        size_t last = 0;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (!ChangesTheDisk(calls[i]))
                continue;
            last = i;
            EXPECT_EQ(Play({run}, {"QV_PLAYTHROUGH_FAULTS=" + std::to_string(i) + " kill 0"}), 0)
                << "a kill at call " << i << " (" << calls[i] << ") or the start before it";
        }
        ASSERT_LT(last + 1, calls.size());
        EXPECT_EQ(Play({run}, {"QV_PLAYTHROUGH_FAULTS=" + std::to_string(last + 1) + " kill 0"}), 0)
            << "a kill at call " << last + 1 << " (" << calls[last + 1] << "), after the last change";
        EXPECT_EQ(Play({run}, {"QV_PLAYTHROUGH_FAULT_RECORD=" + mHome.File("calls")}), 0)
            << "the start after the last kill";
    }

    qvtest::TempDir mHome;
};

// A kill right after the commit point leaves the save's files to the next start. A start on a disk
// that still refuses changes removes nothing, says so in one box and reads the new save; the next
// start that may write puts it in place.
// Then a kill between the save's renames leaves a new board beside the old rules, and the saves
// folder is copied with hard links (`cp -al`, as some backups do) before the next start: the note
// and the files it names have a second name. They are still the game's: the start puts the new
// save in place whole, the board and its rules, Continue takes it, and the copy keeps what it held.
using UnfinishedSave = SaveFaults;

TEST_F(UnfinishedSave, IsReadAsSavedUntilAStartCanPutItInPlace)
{
    ASSERT_EQ(Play({"first_run"}), 0);
    const std::vector<std::string> calls = Calls("save_faults");
    size_t committed = 0, firstRenamed = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "rename .pending-renames")
            committed = i + 1;
        else if (committed > 0 && firstRenamed == 0 && calls[i].rfind("rename ", 0) == 0)
            firstRenamed = i + 1;
    }
    ASSERT_GT(committed, 0u) << "the save commits through no note";
    ASSERT_GT(firstRenamed, 0u) << "the save renames none of its files after its note";
    ASSERT_EQ(Play({"save_faults"}, {"QV_PLAYTHROUGH_FAULTS=" + std::to_string(committed) + " kill 0"}), 0);
    EXPECT_EQ(Play({"unfinished_save_read_only", "unfinished_save_finished"}), 0);

    // The same save again, killed after its first rename, then the folder copied with hard links.
    const std::string saves = mHome.File("data/Dorvik Tolmerry/Quorvanta/saves/"), copy = mHome.File("copy/");
    std::map<std::string, std::string> before;
    for (const char* name : {"1", "1.lua", "1.player"})
        before[name] = qvtest::ReadFile(saves + name);
    ASSERT_EQ(Play({"save_faults"}, {"QV_PLAYTHROUGH_FAULTS=" + std::to_string(firstRenamed) + " kill 0"}), 0);
    ASSERT_TRUE(qvtest::Exists(saves + ".pending-renames")) << "the kill left no unfinished save";
    size_t renamed = 0;
    for (const auto& [name, bytes] : before)
        renamed += qvtest::ReadFile(saves + name) != bytes;
    ASSERT_EQ(renamed, 1u) << "the kill did not leave " << calls[firstRenamed - 1] << " alone done";
    ASSERT_EQ(::mkdir(copy.c_str(), 0700), 0);
    std::map<std::string, std::string> copied;
    for (const std::string& name : qvtest::FolderNames(saves)) {
        ASSERT_EQ(::link((saves + name).c_str(), (copy + name).c_str()), 0) << name;
        copied[name] = qvtest::ReadFile(copy + name);
    }
    EXPECT_EQ(Play({"unfinished_save_finished"}), 0) << "the board and its rules are not both the new save";
    EXPECT_FALSE(qvtest::Exists(saves + ".pending-renames"));
    for (const auto& [name, bytes] : copied)
        EXPECT_EQ(qvtest::ReadFile(copy + name), bytes) << "the copy's " << name << " changed";
}

// One suite each, so that they run side by side.
using SaveAndQuitRefusals = SaveFaults;
using SaveAndQuitKills = SaveFaults;
using LevelWonRefusals = SaveFaults;
using LevelWonKills = SaveFaults;

TEST_F(SaveAndQuitRefusals, LeaveOneWholeSaveThatContinueTakes)
{
    ASSERT_EQ(Play({"first_run"}), 0);
    Refusals("save_faults");
}

TEST_F(SaveAndQuitKills, LeaveOneWholeSaveThatContinueTakes)
{
    ASSERT_EQ(Play({"first_run"}), 0);
    Kills("save_faults");
}

TEST_F(LevelWonRefusals, LeaveOneWholeSaveThatContinueTakes)
{
    ASSERT_EQ(Play({"first_run", "level_won_faults_base"}), 0);
    Refusals("level_won_faults");
}

TEST_F(LevelWonKills, LeaveOneWholeSaveThatContinueTakes)
{
    ASSERT_EQ(Play({"first_run", "level_won_faults_base"}), 0);
    Kills("level_won_faults");
}

} // namespace
